#pragma once
// The slot in which a graphics device keeps what it made for a CPU-side resource (GL texture and
// buffer names, staging memory). The resource owns the slot and frees it when it is destroyed; the
// device compares `uploadedVersion` with the resource's Version() to know when to upload again.

#include <cstdint>
#include <memory>

namespace engine {

// Base of every device-side object; its destructor frees the device's handles.
class DeviceResource {
public:
    virtual ~DeviceResource() = default;
};

struct DeviceData {
    std::unique_ptr<DeviceResource> resource;
    // The resource version last uploaded; 0 = never (versions start at 1).
    std::uint64_t uploadedVersion = 0;

    void Reset() {
        resource.reset();
        uploadedVersion = 0;
    }
    // The device's object as its own type (nullptr when none or of another device).
    template <class T>
    T* As() const {
        return dynamic_cast<T*>(resource.get());
    }
};

}  // namespace engine
