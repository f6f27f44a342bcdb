// The HTTP agent of picture loads: the image loader's fetch asks an
// `HttpAgent` for each request and follows redirects itself; this agent
// sends the request through the engine's HTTP backend (WinHTTP on Windows)
// and hands the body on as the backend reads it. Requests never follow
// redirects here, and every status is a response.
//
// The agent is portable; `install_image_http_agents` installs it over the
// process's backend (Windows only: elsewhere there is no backend and it
// installs nothing).
#pragma once

#include <chrono>
#include <memory>

#include <kiz_core/image/fetch.hpp>
#include <kiz_engine/net.hpp>

namespace kiz_platform_windows::image {

// The bound of one whole request: its head and its body.
inline constexpr std::chrono::milliseconds kHttpRequestLimit{60'000};

// The body bytes a response queues before the backend is paused; it goes on
// once the reader has taken them down to a quarter.
inline constexpr std::size_t kQueuedBodyLimit = 1 << 20;

// backend_http_agent: an agent whose requests run on `backend`, each
// bounded by `limit` (a request past it is cancelled and fails with "timed
// out after {limit} ms").
std::shared_ptr<kiz_core::image::HttpAgent> backend_http_agent(
    std::shared_ptr<kiz_engine::net::HttpBackend> backend,
    std::chrono::milliseconds limit = kHttpRequestLimit);

// install_image_http_agents: once per process, the agents of the image
// loader's fetch over the process's HTTP backend. Answers whether the
// loader has agents of this platform (false when another factory was
// installed first, or when there is no backend).
bool install_image_http_agents();

}  // namespace kiz_platform_windows::image
