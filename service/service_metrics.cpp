/*
 * Keeps the service's Prometheus series in one registry and renders them as text on demand.
 * Requests, paintings and lease, refusal and database events update their counters and histograms
 * as they are reported, while the job gauges change only inside Scrape, from the counts its caller
 * passes in. CountRequest uses its strings as label values unchanged, so callers reduce them with
 * RouteOf and MethodOf first to keep the set of series bounded. IsDatabaseError stands apart from
 * the registry and only classifies an exception.
 */
#include "service/service_metrics.hpp"

#include <array>
#include <string_view>

#include <SQLiteCpp/Exception.h>
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace service {
namespace {

// Latency of a request or a painting: from a cached reply on loopback to a wide panorama on a
// busy machine.
const prometheus::Histogram::BucketBoundaries kRequestBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                              0.1,   0.25,   0.5,   1,    2.5,   5, 10, 30};
// Upper bounds in seconds: a painting of 3 s is counted from the 4 s bucket upwards, and one
// longer than 120 s only in the implicit +Inf bucket.
const prometheus::Histogram::BucketBoundaries kPaintingBuckets{0.1, 0.25, 0.5, 1, 2, 4, 8, 15, 30, 60, 120};

// Scrape resets exactly these statuses, so a status missing here would keep its old gauge value
// once no job has it.
constexpr std::array<const char*, 6> kStatuses{kPending, kDispatched, kProcessing, kComplete, kAbort, kError};

}  // namespace

// The registry owns every family and metric the references below point to, so it must stay the
// first member: members are initialised in declaration order and destroyed in reverse.
struct ServiceMetrics::Impl {
    prometheus::Registry registry;
    prometheus::Family<prometheus::Counter>& requests =
        prometheus::BuildCounter()
            .Name("skybox_http_requests_total")
            .Help("HTTP requests answered, by method, route and status")
            .Register(registry);
    prometheus::Family<prometheus::Histogram>& latency =
        prometheus::BuildHistogram()
            .Name("skybox_http_request_duration_seconds")
            .Help("Time from a request's routing to its answer, by route")
            .Register(registry);
    prometheus::Family<prometheus::Gauge>& jobs =
        prometheus::BuildGauge()
            .Name("skybox_jobs")
            .Help("Skyboxes and export jobs in the database, by kind and status")
            .Register(registry);
    // Adding the empty label set creates the single series at once, so it is exported with zeros
    // before the first painting; the labelled families above have no series until a label set is
    // first added.
    prometheus::Histogram& paintings =
        prometheus::BuildHistogram()
            .Name("skybox_painting_duration_seconds")
            .Help("Skyboxes painted and stored by this instance, and how long each took")
            .Register(registry)
            .Add({}, kPaintingBuckets);
    prometheus::Counter& renewals = prometheus::BuildCounter()
                                        .Name("skybox_lease_renewals_total")
                                        .Help("Leases on painting work extended while the work ran")
                                        .Register(registry)
                                        .Add({});
    prometheus::Counter& takeOvers = prometheus::BuildCounter()
                                         .Name("skybox_lease_takeovers_total")
                                         .Help("Painting work taken over from an instance whose lease ran out")
                                         .Register(registry)
                                         .Add({});
    prometheus::Counter& refusals = prometheus::BuildCounter()
                                        .Name("skybox_rate_limit_refusals_total")
                                        .Help("Requests refused with 429 by the rate limit")
                                        .Register(registry)
                                        .Add({});
    prometheus::Counter& databaseErrors = prometheus::BuildCounter()
                                              .Name("skybox_database_errors_total")
                                              .Help("Operations that failed in the database")
                                              .Register(registry)
                                              .Add({});
};

ServiceMetrics::ServiceMetrics() : impl_(std::make_unique<Impl>()) {}
// Defined here because deleting Impl through the unique_ptr needs the complete type, which the
// header only declares.
ServiceMetrics::~ServiceMetrics() = default;

void ServiceMetrics::CountRequest(const std::string& method, const std::string& route, int status, double seconds) {
    // Add returns the existing counter when the label set is already known, so two GET requests to
    // /healthz answered 200 share one series that reads 2.
    impl_->requests.Add({{"method", method}, {"route", route}, {"status", std::to_string(status)}}).Increment();
    // Labelled by route alone, since each further label value would multiply a whole histogram: 14
    // buckets, +Inf, a sum and a count.
    impl_->latency.Add({{"route", route}}, kRequestBuckets).Observe(seconds);
}

void ServiceMetrics::CountPainting(double seconds) { impl_->paintings.Observe(seconds); }
void ServiceMetrics::CountLeaseRenewal() { impl_->renewals.Increment(); }
void ServiceMetrics::CountLeaseTakeOver() { impl_->takeOvers.Increment(); }
void ServiceMetrics::CountRateLimitRefusal() { impl_->refusals.Increment(); }
void ServiceMetrics::CountDatabaseError() { impl_->databaseErrors.Increment(); }

std::string ServiceMetrics::Scrape(const std::vector<ServiceStore::JobCount>& jobs) {
    // every state is shown, so a state that empties reads 0 instead of keeping its last value
    for (const char* kind : {"skybox", "export"}) {
        // This must run before the loop below, which touches only the pairs present in `jobs`.
        // Given just skybox/complete with 5, that gauge reads 5 and the other eleven read 0.
        for (const char* status : kStatuses) impl_->jobs.Add({{"kind", kind}, {"status", status}}).Set(0);
    }
    for (const auto& count : jobs) {
        // Set replaces rather than adds, so `jobs` should hold each kind and status pair once; of
        // duplicates the last would win.
        impl_->jobs.Add({{"kind", count.kind}, {"status", count.status}}).Set(static_cast<double>(count.count));
    }
    return prometheus::TextSerializer().Serialize(impl_->registry.Collect());
}

// Compares the path exactly as given, so a query string or a trailing slash makes "/healthz" come
// out as "other". A newly served route needs an entry in one of the tables to get its own label.
std::string RouteOf(const std::string& path) {
    // Exact routes first, then routes that end in an id or a name.
    static constexpr std::array<std::string_view, 10> kExact{
        "/api/v1/skybox",        "/api/v1/skybox/menu", "/api/v1/skybox/get-one-tip-unity",
        "/api/v1/skybox/export", "/api/v1/imagine/myRequests", "/api/v1/test-hooks/advance-time",
        "/api/v1/test-hooks/tips", "/ads/v1/creative", "/healthz", "/metrics"};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kWithId{{
        {"/api/v1/skybox/export/", "/api/v1/skybox/export/{id}"},
        {"/api/v1/imagine/requests/", "/api/v1/imagine/requests/{id}"},
        {"/api/v1/imagine/favorite/", "/api/v1/imagine/favorite/{id}"},
        {"/api/v1/imagine/deleteImagine/", "/api/v1/imagine/deleteImagine/{id}"},
        {"/ads/v1/images/", "/ads/v1/images/{name}"},
        {"/files/", "/files/{name}"},
    }};
    for (auto route : kExact) {
        if (path == route) return std::string(route);
    }
    for (const auto& [prefix, route] : kWithId) {
        // The rest after the prefix must be non-empty and free of slashes: "/files/a.png" gives
        // "/files/{name}", while "/files/" and "/files/a/b" fall through to "other".
        if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
            path.find('/', prefix.size()) == std::string::npos) {
            return std::string(route);
        }
    }
    return "other";
}

// The comparison is case-sensitive, so "get" is counted as "other".
std::string MethodOf(const std::string& method) {
    static constexpr std::array<std::string_view, 9> kMethods{"GET",     "HEAD",    "POST",  "PUT",  "DELETE",
                                                              "OPTIONS", "CONNECT", "TRACE", "PATCH"};
    for (auto known : kMethods) {
        if (method == known) return std::string(known);
    }
    return "other";
}

// An exception_ptr does not reveal its type, so the error is rethrown and sorted by the handlers.
// `error` must not be null, as rethrowing a null pointer is undefined.
bool IsDatabaseError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DatabaseError&) {
        return true;
    } catch (const SQLite::Exception&) {
        return true;
    } catch (...) {
        // Catches everything else, including types not derived from std::exception, so the
        // rethrown error never escapes to the caller.
        return false;
    }
}

}  // namespace service
