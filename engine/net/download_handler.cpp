/*
 * Gives the optional hooks empty bodies, so a subclass has to supply only OnData.
 */
#include "engine/net/download_handler.hpp"

namespace engine {

DownloadHandler::~DownloadHandler() = default;

void DownloadHandler::OnBegin(long, std::optional<std::uint64_t>) {}

void DownloadHandler::OnComplete() {}

void DownloadHandler::OnAbort() noexcept {}

}  // namespace engine
