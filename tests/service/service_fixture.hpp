#pragma once
// A skybox-service on a free loopback port for each test, and the few helpers every test of it
// needs: requests signed like the client signs them, form bodies escaped like the client escapes
// them, and JSON replies.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/skybox_service.hpp"
#include "tests/service/postgres_database.hpp"
#include "tests/support/embedded_service.hpp"

namespace service::testing {

inline constexpr const char* kKey = "test-key-one";
inline constexpr const char* kOtherKey = "test-key-two";

// Escapes like the client's form encoder (space as %20) or its address builder (space as +).
inline std::string Escape(const std::string& text, bool spaceAsPlus) {
    static const std::string kReserved = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    std::string out;
    const char* hex = "0123456789abcdef";
    for (unsigned char c : text) {
        if (c == ' ') {
            out += spaceAsPlus ? "+" : "%20";
        } else if (c < 0x20 || c > 0x7E || kReserved.find(static_cast<char>(c)) != std::string::npos) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string FormBody(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += Escape(name, false) + "=" + Escape(value, false);
    }
    return body;
}

inline std::string Query(const Fields& fields) {
    std::string query;
    for (const auto& [name, value] : fields) {
        query += query.empty() ? '?' : '&';
        query += Escape(name, true) + "=" + Escape(value, true);
    }
    return query;
}

// Options of a service for one test; on PostgreSQL (the postgresql.* tests) a fresh
// database of its own, or none (and `skipReason` says why) where there is no server.
inline ServiceOptions TestOptions(std::string* skipReason = nullptr) {
    ServiceOptions options = support::TestServiceOptions();
    options.imageWidth = 128;
    options.rateLimit = 1000000;
    options.apiKeys = {kKey, kOtherKey};
    if (TestsUsePostgres()) {
        auto database = FreshPostgresDatabase();
        options.database = database.address;
        if (skipReason) *skipReason = database.unavailable;
    }
    return options;
}

class ServiceTest : public ::testing::Test {
protected:
    virtual ServiceOptions Options() { return TestOptions(&skipReason_); }

    void SetUp() override {
        auto options = Options();
        if (!skipReason_.empty()) GTEST_SKIP() << "PostgreSQL: " << skipReason_;
        StartService(std::move(options));
    }

    std::string skipReason_;

    void StartService(ServiceOptions options) { service_.Start(std::move(options)); }

    httplib::Client Client() {
        httplib::Client client("127.0.0.1", service_->Port());
        client.set_keep_alive(false);
        client.set_url_encode(false);  // paths are sent as built, like the app's client does
        return client;
    }

    static httplib::Headers Auth(const std::string& key = kKey) {
        return {{"x-api-key", key}, {"User-Agent", "com.vellacor.sdk"}};
    }

    static nlohmann::json Json(const httplib::Result& result) {
        EXPECT_TRUE(result) << "no reply";
        if (!result) return nullptr;
        auto json = nlohmann::json::parse(result->body, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << "not JSON: " << result->body;
        return json;
    }

    httplib::Result Get(const std::string& path, const std::string& key = kKey) {
        return Client().Get(path.c_str(), Auth(key));
    }
    httplib::Result Delete(const std::string& path, const std::string& key = kKey) {
        return Client().Delete(path.c_str(), Auth(key));
    }
    httplib::Result PostForm(const Fields& fields, const std::string& key = kKey) {
        return Client().Post("/api/v1/skybox", Auth(key), FormBody(fields),
                             "application/x-www-form-urlencoded");
    }
    httplib::Result PostJson(const std::string& path, const std::string& body, const std::string& key = kKey) {
        return Client().Post(path.c_str(), Auth(key), body, "application/json");
    }

    // Creates a skybox and returns the reply record; fails the test on any refusal.
    nlohmann::json Generate(Fields fields, const std::string& key = kKey) {
        auto result = PostForm(fields, key);
        EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no reply");
        return Json(result);
    }

    nlohmann::json Poll(std::int64_t id, const std::string& key = kKey) {
        auto result = Get("/api/v1/imagine/requests/" + std::to_string(id), key);
        EXPECT_TRUE(result && result->status == 200) << (result ? result->body : "no reply");
        return Json(result)["request"];
    }

    // Generates and polls once (stage 0 completes on the first poll).
    nlohmann::json GenerateComplete(Fields fields, const std::string& key = kKey) {
        auto created = Generate(std::move(fields), key);
        return Poll(created["id"].get<std::int64_t>(), key);
    }

    // The path part of an address the service gave out.
    static std::string PathOf(const std::string& url) {
        auto start = url.find('/', url.find("//") + 2);
        return url.substr(start);
    }

    support::EmbeddedService service_;
};

}  // namespace service::testing
