// The metrics' own rules: routes are patterns (a client cannot mint series), a job state that
// empties reads 0, and the access log's line is JSON with the key id and nothing of the key.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "service/access_log.hpp"
#include "service/service_metrics.hpp"

namespace service::testing {
namespace {

TEST(ServiceMetricsTest, RequestPathsBecomeTheirRoutes) {
    const std::pair<const char*, const char*> cases[] = {
        {"/api/v1/skybox", "/api/v1/skybox"},
        {"/api/v1/skybox/menu", "/api/v1/skybox/menu"},
        {"/api/v1/imagine/requests/17", "/api/v1/imagine/requests/{id}"},
        {"/api/v1/imagine/requests/17/extra", "other"},
        {"/api/v1/imagine/requests/", "other"},
        {"/api/v1/skybox/export/abc123", "/api/v1/skybox/export/{id}"},
        {"/files/x-panorama.jpg", "/files/{name}"},
        {"/healthz", "/healthz"},
        {"/metrics", "/metrics"},
        {"/api/v1/skybox/menu2", "other"},
        {"/../etc/passwd", "other"},
        {"", "other"},
    };
    for (const auto& [path, route] : cases) EXPECT_EQ(RouteOf(path), route) << path;
}

TEST(ServiceMetricsTest, AMethodTheClientMadeUpIsOther) {
    // the server refuses such a request with 400, but its method still reaches the metrics
    const std::pair<const char*, const char*> cases[] = {
        {"GET", "GET"}, {"DELETE", "DELETE"}, {"BREW", "other"}, {"get", "other"}, {"", "other"},
    };
    for (const auto& [method, label] : cases) EXPECT_EQ(MethodOf(method), label) << method;
}

TEST(ServiceMetricsTest, AJobStateThatEmptiesReadsZero) {
    ServiceMetrics metrics;
    const auto first = metrics.Scrape({{"skybox", "processing", 3}});
    EXPECT_NE(first.find("skybox_jobs{kind=\"skybox\",status=\"processing\"} 3"), std::string::npos) << first;
    const auto second = metrics.Scrape({{"skybox", "complete", 3}});
    EXPECT_NE(second.find("skybox_jobs{kind=\"skybox\",status=\"processing\"} 0"), std::string::npos) << second;
    EXPECT_NE(second.find("skybox_jobs{kind=\"skybox\",status=\"complete\"} 3"), std::string::npos) << second;
}

TEST(ServiceMetricsTest, AnAccessLogLineIsOneJsonObject) {
    AccessLog::Entry entry;
    entry.time = 1798088400.25;  // 2026-12-24T05:00:00.250Z
    entry.method = "GET";
    entry.client = "\n\xff";  // a newline or a stray byte must not break the line
    entry.route = "/api/v1/skybox/menu";
    entry.status = 429;
    entry.bytes = 120;
    entry.seconds = 0.0123456;
    entry.keyId = 7;
    EXPECT_EQ(AccessLog::Line(entry).find('\n'), std::string::npos);
    entry.client = "203.0.113.9";
    const auto line = AccessLog::Line(entry);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["time"], "2026-12-24T05:00:00.250Z");
    EXPECT_EQ(json["status"], 429);
    EXPECT_EQ(json["bytes"], 120);
    EXPECT_DOUBLE_EQ(json["latency_ms"].get<double>(), 12.346);
    EXPECT_EQ(json["key_id"], 7);
    EXPECT_EQ(json["client"], "203.0.113.9");
    entry.keyId.reset();
    EXPECT_TRUE(nlohmann::json::parse(AccessLog::Line(entry))["key_id"].is_null());
}

}  // namespace
}  // namespace service::testing
