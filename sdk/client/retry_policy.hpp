#pragma once
// How the client repeats a GET after a failure that may pass: the connection lost or refused
// (also part way through an answer), an answer of 500 or above, or 429 Too Many Requests (then no sooner than the server's
// Retry-After). Waits grow from `firstDelaySeconds`, doubling up to `maxDelaySeconds`, each
// scattered by ±50% so that many clients do not come back at once; after `totalSeconds` since the
// first try the last answer stands. A request that got no answer at all is repeated only once
// some request of the process has reached a server: a lost connection is worth waiting out, a
// wrong address is not. Only GETs are repeated: a POST may already have created a job
// and must never be sent twice. Off (totalSeconds 0) unless a program sets it, so the SDK answers
// each request with exactly one exchange by default.

#include <chrono>
#include <optional>

namespace vellacor {

class RestResponse;

struct RetryPolicy {
    double totalSeconds = 0;
    double firstDelaySeconds = 0.5;
    double maxDelaySeconds = 8;

    // The process-wide policy that Rest::GetAsync follows.
    static void Set(RetryPolicy policy);
    static RetryPolicy Current();

    // Whether `response` is worth another try.
    static bool IsTransient(const RestResponse& response);
    // Noted for every answer with a status: from then on, no answer counts as transient.
    static void NoteAnswer(const RestResponse& response);
    // The wait before try number `attempt` (1 for the first repeat) after `response`: the grown,
    // scattered delay, and never less than a Retry-After the response carries.
    std::chrono::milliseconds DelayBefore(int attempt, const RestResponse& response) const;
};

}  // namespace vellacor
