#include <kiz_engine/net.hpp>

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kiz_engine::net {

using kiz_core::base::Receiver;
using kiz_core::base::Sender;

// ---- FetchControl ----

bool FetchControl::is_cancelled() const {
  std::lock_guard lock(lock_);
  return cancelled_;
}

bool FetchControl::is_paused() const {
  std::lock_guard lock(lock_);
  return paused_;
}

void FetchControl::set_paused(bool paused) {
  {
    std::lock_guard lock(lock_);
    paused_ = paused;
  }
  wake_.notify_all();
}

void FetchControl::cancel() {
  {
    std::lock_guard lock(lock_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

bool FetchControl::wait_while_paused() {
  std::unique_lock lock(lock_);
  wake_.wait(lock, [&] { return !paused_ || cancelled_; });
  return cancelled_;
}

// ---- emit ----

void emit(EventSink& sink, FetchControl& control, FetchEvent event) {
  std::lock_guard lock(sink.lock_);
  // The control lock is taken inside the sink lock and released before the
  // callback runs, so the callback may pause or cancel its own request.
  if (control.is_cancelled()) return;
  if (sink.on_event_) sink.on_event_(std::move(event));
}

// ---- FetchHandle ----

FetchHandle::FetchHandle(std::optional<Sender<BodyMessage>> body, std::shared_ptr<FetchControl> control)
    : body_(std::move(body)), control_(std::move(control)) {}

void FetchHandle::write_body(ByteString bytes) {
  if (body_) body_->send(body_message::Chunk{std::move(bytes)});
}

void FetchHandle::finish_body() {
  if (!body_) return;
  body_->send(body_message::End{});
  body_.reset();
}

void FetchHandle::set_paused(bool paused) {
  if (control_) control_->set_paused(paused);
}

void FetchHandle::cancel() {
  if (control_) control_->cancel();
  // A reader blocked on the channel wakes up, sees the cancel and fails.
  if (body_) body_->send(body_message::End{});
  body_.reset();
  control_.reset();
}

// ---- RequestBodyReader ----

RequestBodyReader::RequestBodyReader(Receiver<BodyMessage> body, std::shared_ptr<EventSink> sink,
                                     std::shared_ptr<FetchControl> control)
    : body_(std::move(body)), sink_(std::move(sink)), control_(std::move(control)) {}

std::expected<std::size_t, std::string> RequestBodyReader::read(std::span<std::uint8_t> buffer) {
  while (position_ >= chunk_.size()) {
    if (done_) return 0;
    emit(*sink_, *control_, fetch_event::BodyWanted{});
    std::optional<BodyMessage> message = body_.recv();
    if (message) {
      if (auto* chunk = std::get_if<body_message::Chunk>(&*message)) {
        chunk_ = std::move(chunk->bytes);
        position_ = 0;
        continue;  // an empty chunk asks again
      }
    }
    // End, or every sender gone.
    done_ = true;
    chunk_.clear();
    position_ = 0;
    if (control_->is_cancelled()) return std::unexpected(std::string("cancelled"));
    return 0;
  }
  std::size_t count = std::min(buffer.size(), chunk_.size() - position_);
  std::memcpy(buffer.data(), chunk_.data() + position_, count);
  position_ += count;
  return count;
}

// ---- status_text ----

std::string_view status_text(std::uint16_t status) {
  // The reason phrases of the IANA HTTP Status Code Registry.
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

// ---- parse_header_block ----

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_tchar(unsigned char c) {
  // RFC 9110 §5.6.2: tchar.
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return is_tchar(static_cast<unsigned char>(c)); });
}

}  // namespace

HeaderPairs parse_header_block(std::string_view raw) {
  HeaderPairs out;
  bool status_line = true;
  while (!raw.empty()) {
    std::size_t end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    raw.remove_prefix(end == std::string_view::npos ? raw.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (status_line) {
      status_line = false;
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (!out.empty()) {
        std::string_view more = trim(line);
        if (!more.empty()) {
          if (!out.back().second.empty()) out.back().second += ' ';
          out.back().second += utf8_lossy(more);
        }
      }
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name(trim(line.substr(0, colon)));
    if (name.empty()) continue;
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.emplace_back(std::move(name), utf8_lossy(trim(line.substr(colon + 1))));
  }
  return out;
}

// ---- check_request_head ----

std::optional<std::string> check_request_head(std::string_view method, const HeaderPairs& headers) {
  if (!is_token(method)) return fmt::format("invalid HTTP method {:?}", method);
  for (const auto& [name, value] : headers) {
    if (!is_token(name)) return fmt::format("invalid HTTP header name {:?}", name);
    // RFC 9110 §5.5: field values are visible characters, spaces, tabs and
    // obsolete text (bytes 0x80 to 0xFF); CR, LF and NUL never.
    for (char ch : value) {
      auto c = static_cast<unsigned char>(ch);
      if ((c < 0x20 && c != '\t') || c == 0x7F)
        return fmt::format("invalid value for the HTTP header {:?}", name);
    }
  }
  return std::nullopt;
}

// ---- GzipDecoder ----

struct GzipDecoder::State {
  z_stream z{};
  bool input_ended = false;
  bool member_done = false;
  bool got_input = false;  // an empty coded body decodes to nothing
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {
  // 16 + MAX_WBITS: a gzip wrapper (RFC 1952) around the deflate stream.
  if (inflateInit2(&state_->z, 16 + MAX_WBITS) != Z_OK) state_.reset();
}

GzipDecoder::~GzipDecoder() {
  if (state_) inflateEnd(&state_->z);
}

bool GzipDecoder::needs_input() const { return state_ && state_->z.avail_in == 0 && !state_->input_ended; }

void GzipDecoder::give(std::span<const std::uint8_t> coded) {
  if (!state_) return;
  if (coded.empty()) {
    state_->input_ended = true;
    return;
  }
  state_->got_input = true;
  state_->z.next_in = const_cast<Bytef*>(coded.data());
  state_->z.avail_in = static_cast<uInt>(coded.size());
}

std::expected<std::size_t, std::string> GzipDecoder::inflate(std::span<std::uint8_t> out) {
  if (!state_) return std::unexpected(std::string("error decoding the gzip body: out of memory"));
  State& s = *state_;
  s.z.next_out = out.data();
  s.z.avail_out = static_cast<uInt>(out.size());
  while (s.z.avail_out == out.size()) {
    if (s.z.avail_in == 0) {
      if (s.input_ended && s.got_input && !s.member_done)
        return std::unexpected(std::string("error decoding the gzip body: unexpected end of the body"));
      return 0;
    }
    if (s.member_done) {
      // RFC 1952 §2.2: a gzip file is a series of members.
      inflateReset(&s.z);
      s.member_done = false;
    }
    int result = ::inflate(&s.z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      s.member_done = true;
    } else if (result != Z_OK) {
      return std::unexpected(
          fmt::format("error decoding the gzip body: {}", s.z.msg ? s.z.msg : "invalid compressed data"));
    }
  }
  return out.size() - s.z.avail_out;
}

}  // namespace kiz_engine::net
