#pragma once
// How much the client takes from a service before it gives up on an answer: the largest API reply
// held in memory, the largest picture body and side, the largest file written, and the whole time
// of one request beside the transport's idle time-out. A reply past a cap ends as soon as it
// would pass it (an announced Content-Length past it ends it before any byte is kept), so a
// broken or hostile service can make the program neither hold nor wait for more than this.
// Process-wide, as the transport is; a configuration asset may set the reply cap.

#include <cstdint>

namespace vellacor {

struct RestLimits {
    // An API reply (JSON) is held whole in memory.
    std::uint64_t maxReplyBytes = 16ull << 20;
    // A picture's file is held in memory while it decodes; its sides are checked before its
    // pixels are allocated (the service paints panoramas up to 16384 wide).
    std::uint64_t maxPictureBytes = 256ull << 20;
    int maxPictureSide = 16384;
    // A file download goes to disk as it arrives.
    std::uint64_t maxFileBytes = 4ull << 30;
    // The whole time of an API request and of a download, redirects included; 0: none (the
    // transport's connect and idle time-outs still hold). No answer of the service takes
    // minutes; a download may, and shows its progress.
    double replySeconds = 300;
    double downloadSeconds = 0;

    static void Set(RestLimits limits);
    static RestLimits Current();
};

}  // namespace vellacor
