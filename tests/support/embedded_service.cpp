#include "tests/support/embedded_service.hpp"

namespace support {

service::ServiceOptions TestServiceOptions() {
    service::ServiceOptions options;
    options.port = 0;
    options.database = ":memory:";
    options.stageSeconds = 0;
    options.imageWidth = 256;
    options.testHooks = true;
    options.rateLimit = 100000;
    options.apiKeys = {kServiceKey};
    // Every connection of a test comes from 127.0.0.1, as the app's do to its embedded service
    // (which has no per-address bound either); the bound's own tests set it.
    options.connectionsPerAddress = 0;
    return options;
}

void EmbeddedService::Start(service::ServiceOptions options) {
    Stop();
    service_ = std::make_unique<service::SkyboxService>(std::move(options));
    service_->Start();
}

}  // namespace support
