#pragma once
// Internal to the JPEG code: libjpeg's error handling turned into a longjmp back to the caller's
// setjmp, with the message kept. Warnings count as errors (damaged data must not pass).

// clang-format off
#include <cstdio>  // jpeglib.h wants FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace engine::detail {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warning;
};

inline void ErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// A warning (level -1) is damaged data: stop, as the whole-picture decoder does.
inline void EmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    error->warning = true;
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Installs the two handlers above on `error` and returns libjpeg's part of it.
inline jpeg_error_mgr* InstallErrorManager(ErrorManager& error) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.pub);
    manager->error_exit = ErrorExit;
    manager->emit_message = EmitMessage;
    return manager;
}

}  // namespace engine::detail
