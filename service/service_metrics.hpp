#pragma once
// What an operator watches of a running service, in the Prometheus text format (GET /metrics):
// requests by route and status with their latency, jobs by state, paintings and their time,
// lease renewals and take-overs, rate-limit refusals and database errors. Counters are this
// instance's since it started; the job gauges are read from the shared database at each scrape.
// Routes are the service's route patterns ("/api/v1/imagine/requests/{id}"), never raw paths, so
// a client cannot grow the number of series.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "service/service_store.hpp"

namespace service {

class ServiceMetrics {
public:
    ServiceMetrics();
    ~ServiceMetrics();
    ServiceMetrics(const ServiceMetrics&) = delete;
    ServiceMetrics& operator=(const ServiceMetrics&) = delete;

    void CountRequest(const std::string& method, const std::string& route, int status, double seconds);
    void CountPainting(double seconds);
    void CountLeaseRenewal();
    void CountLeaseTakeOver();
    void CountRateLimitRefusal();
    void CountDatabaseError();

    // The text of a scrape, with the job gauges set from `jobs`.
    std::string Scrape(const std::vector<ServiceStore::JobCount>& jobs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The route pattern a request path belongs to, for metrics and the access log; "other" for paths
// the service does not serve.
std::string RouteOf(const std::string& path);
// The request's method when it is one of HTTP's, else "other" (the server answers 400 to anything
// else, but the client chose the text).
std::string MethodOf(const std::string& method);

// Whether `error` is a failure of the database (PostgreSQL or SQLite) rather than of the request.
bool IsDatabaseError(const std::exception_ptr& error);

}  // namespace service
