#pragma once
// The reference skybox service in the test process, on a free loopback port, with a key of the
// test's own: the peer of every test that talks to a real service.

#include <memory>
#include <string>

#include "service/skybox_service.hpp"

namespace support {

inline constexpr const char* kServiceKey = "support-test-key";

// Jobs that finish at once, small panoramas, the test hooks on, no rate limit to speak of, and
// kServiceKey as the only key; a test changes what it needs.
service::ServiceOptions TestServiceOptions();

class EmbeddedService {
public:
    EmbeddedService() = default;
    explicit EmbeddedService(service::ServiceOptions options) { Start(std::move(options)); }
    ~EmbeddedService() { Stop(); }
    EmbeddedService(const EmbeddedService&) = delete;
    EmbeddedService& operator=(const EmbeddedService&) = delete;

    // Starts (after stopping a running one) and waits until it accepts requests.
    void Start(service::ServiceOptions options = TestServiceOptions());
    void Stop() { service_.reset(); }

    explicit operator bool() const { return service_ != nullptr; }
    service::SkyboxService* operator->() const { return service_.get(); }
    service::SkyboxService& operator*() const { return *service_; }

    // The first key in force.
    const std::string& Key() const { return service_->ApiKeys().front(); }
    std::string BaseUrl() const { return service_->BaseUrl(); }
    int Port() const { return service_->Port(); }

private:
    std::unique_ptr<service::SkyboxService> service_;
};

}  // namespace support
