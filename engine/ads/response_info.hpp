#pragma once
// Facts about the reply that filled an ad, for the log: which server answered, which creative it
// sent, and an id of our own for this response.

#include <string>

namespace engine {

class ResponseInfo {
public:
    ResponseInfo() = default;
    ResponseInfo(std::string responseId, std::string creativeId, std::string server)
        : responseId_(std::move(responseId)), creativeId_(std::move(creativeId)), server_(std::move(server)) {}

    const std::string& GetResponseId() const { return responseId_; }
    const std::string& GetCreativeId() const { return creativeId_; }
    const std::string& GetServer() const { return server_; }
    // The adapter that served the ad: always our HTTP house-ad provider.
    static constexpr const char* AdapterName() { return "HouseAdProvider"; }
    // "{ ResponseId: r-3, Adapter: HouseAdProvider, CreativeId: sunset-coast, Server: http://... }"
    std::string ToString() const;

private:
    std::string responseId_;
    std::string creativeId_;
    std::string server_;
};

}  // namespace engine
