#pragma once
// The base of every record read from the Skybox service: the client whose request produced it and
// the rate-limit figures of that response ("X-RateLimit-Limit", "X-RateLimit-Remaining"). The
// figures are only recorded; nothing throttles by them. Records that hold a list of other records
// implement IListResponse so that SetResponseData reaches every one of them.

#include <cstdint>
#include <vector>

namespace vellacor {

class VellacorClient;
class RestResponse;

class BaseResponse {
public:
    virtual ~BaseResponse() = default;

    // The client that fetched this record (borrowed; null until SetResponseData).
    VellacorClient* Client() const { return client_; }
    std::int32_t RateLimit() const { return rateLimit_; }
    std::int32_t RateLimitRemaining() const { return rateLimitRemaining_; }

private:
    friend void SetResponseData(BaseResponse& response, const RestResponse& restResponse,
                                VellacorClient* client);
    VellacorClient* client_ = nullptr;
    std::int32_t rateLimit_ = 0;
    std::int32_t rateLimitRemaining_ = 0;
};

// A record that carries a list of records (a history page and its skyboxes).
class IListResponse {
public:
    virtual ~IListResponse() = default;
    // The contained records, borrowed from the list (valid while it is unchanged).
    virtual std::vector<BaseResponse*> ListItems() = 0;
};

// Sets Client and the rate-limit figures from `restResponse`'s headers on `response`, and first,
// when it is an IListResponse, on each of its items (recursively). A header that is missing or not
// a decimal 32-bit integer leaves its figure unchanged.
void SetResponseData(BaseResponse& response, const RestResponse& restResponse,
                     VellacorClient* client);

}  // namespace vellacor
