// The HTTP client on Windows: WinHTTP, used synchronously from each request's
// own worker thread. WinHTTP brings TLS with the system's certificate checks,
// proxies and connection reuse; this file adds the client's settings, its
// own redirect following (so that the limit hands back the last 3xx), gzip
// decoding, and the turning of WinHTTP's results into fetch events.
#include <kiz_engine/net.hpp>

#include <kiz_core/base/log.hpp>
#include <kiz_core/base/panic.hpp>

#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <thread>

namespace kiz_engine::net {
namespace {

using kiz_core::base::Receiver;

constexpr std::string_view kTarget = "kiz_engine::net";
constexpr wchar_t kUserAgent[] = L"kiz/0.5.1";
constexpr DWORD kConnectTimeoutMs = 30'000;
constexpr DWORD kResponseHeadTimeoutMs = 60'000;

std::wstring widen(std::string_view s) {
  if (s.empty()) return {};
  int len = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), len);
  return out;
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int len = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), len, nullptr, nullptr);
  return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

const std::string* find_header(const HeaderPairs& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (equals_ignoring_case(key, name)) return &value;
  return nullptr;
}

void remove_headers(HeaderPairs& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& pair) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return equals_ignoring_case(pair.first, n); });
  });
}

// error_text: the description of a WinHTTP or system error code, worded the
// same on every system, with the code for searching.
std::string error_text(DWORD code) {
  std::string_view text;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: text = "the operation timed out"; break;
    case ERROR_WINHTTP_INVALID_URL: text = "the URL is invalid"; break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: text = "the URL scheme is not http or https"; break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: text = "the server name could not be resolved"; break;
    case ERROR_WINHTTP_OPERATION_CANCELLED: text = "the operation was cancelled"; break;
    case ERROR_WINHTTP_CANNOT_CONNECT: text = "could not connect to the server"; break;
    case ERROR_WINHTTP_CONNECTION_ERROR: text = "the connection to the server was reset or closed"; break;
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: text = "the server's certificate has expired or is not yet valid"; break;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID: text = "the server's certificate names another host"; break;
    case ERROR_WINHTTP_SECURE_INVALID_CA: text = "the server's certificate is not issued by a trusted authority"; break;
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED: text = "the revocation of the server's certificate could not be checked"; break;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: text = "the server's certificate has been revoked"; break;
    case ERROR_WINHTTP_SECURE_INVALID_CERT: text = "the server's certificate is invalid"; break;
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE: text = "the server's certificate is not valid for a server"; break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: text = "the TLS connection failed"; break;
    case ERROR_WINHTTP_SECURE_FAILURE: text = "the server's certificate or the TLS connection failed the security check"; break;
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED: text = "the server asks for a client certificate"; break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: text = "the server's response could not be parsed"; break;
    case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED: text = "the response has too many headers"; break;
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW: text = "the response head is too large"; break;
    case ERROR_WINHTTP_RESEND_REQUEST: text = "the request must be sent again"; break;
    case ERROR_WINHTTP_INVALID_HEADER: text = "a request header is invalid"; break;
    case ERROR_WINHTTP_SHUTDOWN: text = "the HTTP client is shutting down"; break;
    case ERROR_NOT_ENOUGH_MEMORY: text = "out of memory"; break;
    default: break;
  }
  if (!text.empty()) return fmt::format("{} (WinHTTP error {})", text, code);
  wchar_t* buffer = nullptr;
  DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string system = len && buffer ? narrow(std::wstring_view(buffer, len)) : std::string();
  if (buffer) LocalFree(buffer);
  while (!system.empty() && (system.back() == '\n' || system.back() == '\r' || system.back() == ' ' ||
                             system.back() == '.'))
    system.pop_back();
  if (system.empty()) return fmt::format("WinHTTP error {}", code);
  return fmt::format("{} (error {})", system, code);
}

// secure_failure_text: the certificate problems that WinHTTP reported for a
// failed TLS connection (WINHTTP_CALLBACK_STATUS_SECURE_FAILURE flags).
std::string secure_failure_text(DWORD flags) {
  static constexpr std::pair<DWORD, std::string_view> kProblems[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "not issued by a trusted authority"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "issued for another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "of unknown revocation status"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not valid for a server"},
  };
  std::string out;
  for (auto [flag, text] : kProblems) {
    if (!(flags & flag)) continue;
    out += out.empty() ? "the server's certificate is " : ", ";
    out += text;
  }
  if (out.empty() && (flags & WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR)) out = "the TLS handshake failed";
  return out;
}

// Handle: an owned HINTERNET.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HINTERNET h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    Handle moved(std::move(other));
    std::swap(h_, moved.h_);
    return *this;
  }
  ~Handle() {
    if (h_) WinHttpCloseHandle(h_);
  }
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

// ParsedUrl: an absolute http or https URL split for WinHTTP.
struct ParsedUrl {
  std::string text;  // as given
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query, without the fragment
};

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  std::wstring wide = widen(text);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (wide.empty() || wide.find_first_of(L" \t\r\n") != std::wstring::npos ||
      !WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    return std::unexpected(fmt::format(
        "invalid URL {:?}: {}", text,
        wide.empty() || wide.find_first_of(L" \t\r\n") != std::wstring::npos ? std::string("it holds white space or is empty")
                                                                            : error_text(GetLastError())));
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return std::unexpected(fmt::format("invalid URL {:?}: the scheme is not http or https", text));
  if (parts.dwHostNameLength == 0) return std::unexpected(fmt::format("invalid URL {:?}: it has no host", text));
  ParsedUrl url;
  url.text = std::string(text);
  url.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  url.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  url.port = parts.nPort;
  url.target.assign(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) url.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (auto hash = url.target.find(L'#'); hash != std::wstring::npos) url.target.resize(hash);
  if (url.target.empty() || url.target.front() != L'/') url.target.insert(url.target.begin(), L'/');
  return url;
}

std::wstring lower(std::wstring s) {
  for (wchar_t& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.secure == b.secure && a.port == b.port && lower(a.host) == lower(b.host);
}

// same_uri: equal once parsed: scheme, host (any case), port (explicit or
// default) and target.
bool same_uri(const ParsedUrl& a, const ParsedUrl& b) { return same_origin(a, b) && a.target == b.target; }

// resolve_location: a Location value resolved against the URL it came with
// (RFC 3986 §5.2 through the shell's URL combiner).
std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  std::wstring wbase = widen(base), wref = widen(location);
  std::wstring out(2048, L'\0');
  DWORD len = static_cast<DWORD>(out.size());
  HRESULT hr = UrlCombineW(wbase.c_str(), wref.c_str(), out.data(), &len, 0);
  if (hr == E_POINTER) {
    out.assign(len + 1, L'\0');
    len = static_cast<DWORD>(out.size());
    hr = UrlCombineW(wbase.c_str(), wref.c_str(), out.data(), &len, 0);
  }
  if (FAILED(hr)) return std::nullopt;
  out.resize(len);
  return narrow(out);
}

// header_bytes: the raw response head as bytes. WinHTTP widens header bytes
// one to one when they are not UTF-16 already; the bytes come back so that
// values can be read as UTF-8.
std::string header_bytes(std::wstring_view raw) {
  bool widened_bytes = std::all_of(raw.begin(), raw.end(), [](wchar_t c) { return c <= 0xFF; });
  if (!widened_bytes) return narrow(raw);
  std::string out(raw.size(), '\0');
  std::transform(raw.begin(), raw.end(), out.begin(), [](wchar_t c) { return static_cast<char>(c); });
  return out;
}

bool is_redirect(uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// SecureFailure: where the status callback leaves the certificate problems.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD info_len) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context && info && info_len >= sizeof(DWORD))
    *reinterpret_cast<DWORD*>(context) |= *static_cast<DWORD*>(info);
}

// running_under_wine: Wine's WinHTTP sends "Content-Length: 0" next to
// "Transfer-Encoding: chunked" for WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH and
// then waits for the response, so a streamed body of unknown length cannot go
// out in the chunked coding there.
bool running_under_wine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

void name_thread(const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description) set_description(GetCurrentThread(), name);
}

}  // namespace

// ---- HttpClient ----

// Response: a received response whose body is still to be read.
class Response {
 public:
  ResponseHead head;

  Response(Handle connect, Handle request, bool gzip)
      : connect_(std::move(connect)), request_(std::move(request)) {
    if (gzip) gzip_ = std::make_unique<GzipDecoder>();
  }

  // read: up to out.size() body bytes, 0 at the end.
  std::expected<size_t, std::string> read(std::span<uint8_t> out) {
    if (!gzip_) return read_raw(out);
    for (;;) {
      if (gzip_->needs_input()) {
        coded_.resize(kReadBufferSize);
        auto got = read_raw(coded_);
        if (!got) return got;
        gzip_->give(std::span<const uint8_t>(coded_.data(), *got));
      }
      auto decoded = gzip_->inflate(out);
      if (!decoded || *decoded > 0) return decoded;
      if (!gzip_->needs_input()) return 0;  // the coded body ended
    }
  }

 private:
  std::expected<size_t, std::string> read_raw(std::span<uint8_t> out) {
    // Waits until some data is there, so a slowly streamed body arrives piece
    // by piece rather than in full buffers.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request_.get(), &available)) return std::unexpected(error_text(GetLastError()));
    if (available == 0) return 0;
    DWORD read = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(available, out.size()));
    if (!WinHttpReadData(request_.get(), out.data(), want, &read)) return std::unexpected(error_text(GetLastError()));
    return read;
  }

  Handle connect_;
  Handle request_;
  std::unique_ptr<GzipDecoder> gzip_;
  ByteString coded_;
};

class HttpClient {
 public:
  explicit HttpClient(uint32_t redirect_limit) : redirect_limit_(redirect_limit) {
    // Windows 8.1 and later (and Wine) pick the system's proxy settings
    // themselves; older versions refuse that and take the default proxy
    // configuration.
    session_ = Handle(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_)
      session_ = Handle(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) {
      open_error_ = "the HTTP client could not be created: " + error_text(GetLastError());
      KIZ_ERROR(kTarget, "{}", open_error_);
      return;
    }
    // Resolve: no limit; connect: 30 s; sending and body reads: no limit.
    if (!WinHttpSetTimeouts(session_.get(), 0, kConnectTimeoutMs, 0, 0))
      KIZ_WARN(kTarget, "WinHttpSetTimeouts failed: {}", error_text(GetLastError()));
  }

  // fetch: sends the request, following redirects up to the limit, and
  // answers the response whose body is still to be read.
  std::expected<Response, std::string> fetch(const RequestRecord& request, const ParsedUrl& url,
                                             RequestBodyReader* reader, std::span<uint8_t> buffer) {
    if (!session_) return std::unexpected(open_error_);
    std::string method = request.method;
    HeaderPairs headers = request.headers;
    const RequestBody* body = &request.body;
    static const RequestBody kNoBody = request_body::None{};
    ParsedUrl current = url;
    for (uint32_t hops = 0;; ++hops) {
      auto sent = send(current, method, headers, *body, reader, buffer);
      if (!sent) return std::unexpected(std::move(sent.error()));
      auto& [connect, req] = *sent;

      DWORD status = 0, size = sizeof status;
      if (!WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return std::unexpected(error_text(GetLastError()));
      HeaderPairs response_headers = parse_header_block(header_bytes(raw_headers(req.get())));

      const std::string* location = find_header(response_headers, "location");
      std::optional<ParsedUrl> next;
      if (is_redirect(static_cast<uint16_t>(status)) && hops < redirect_limit_ && location) {
        if (auto resolved = resolve_location(current.text, *location)) {
          if (auto parsed = parse_url(*resolved)) next = std::move(*parsed);
        }
      }
      // RFC 9110 §15.4: a 303, and a 301 or 302 answering a POST, are
      // followed with a GET without content; 307 and 308 repeat the request,
      // which a streamed body cannot be.
      bool to_get = next && (status == 303 || ((status == 301 || status == 302) && method == "POST"));
      if (next && !to_get && std::holds_alternative<request_body::Streamed>(*body)) next.reset();
      if (!next) {
        bool decode = !equals_ignoring_case(method, "HEAD") && status != 204 && status != 304;
        const std::string* coding = find_header(response_headers, "content-encoding");
        decode = decode && coding &&
                 (equals_ignoring_case(*coding, "gzip") || equals_ignoring_case(*coding, "x-gzip"));
        // The decoded body no longer has the coding or the length the server named.
        if (decode) remove_headers(response_headers, {"content-encoding", "content-length"});
        Response response(std::move(connect), std::move(req), decode);
        response.head.status = static_cast<uint16_t>(status);
        response.head.status_text = std::string(status_text(response.head.status));
        response.head.url = current.text;
        response.head.headers = std::move(response_headers);
        response.head.redirected = !same_uri(current, url);
        return response;
      }
      if (to_get) {
        if (method != "HEAD") method = "GET";
        body = &kNoBody;
        remove_headers(headers, {"content-type", "content-length", "transfer-encoding"});
      }
      // Credentials stay with the origin they were given for.
      if (!same_origin(*next, current))
        remove_headers(headers, {"authorization", "proxy-authorization", "cookie", "cookie2"});
      current = std::move(*next);
    }
  }

 private:
  struct Sent {
    Handle connect;
    Handle request;
  };

  static std::wstring raw_headers(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(),
                             &size, WINHTTP_NO_HEADER_INDEX))
      return {};
    raw.resize(size / sizeof(wchar_t));
    return raw;
  }

  // send: one request and its body, up to the received response head.
  std::expected<Sent, std::string> send(const ParsedUrl& url, const std::string& method, const HeaderPairs& headers,
                                        const RequestBody& body, RequestBodyReader* reader,
                                        std::span<uint8_t> buffer) {
    Sent sent;
    sent.connect = Handle(WinHttpConnect(session_.get(), url.host.c_str(), url.port, 0));
    if (!sent.connect) return std::unexpected(error_text(GetLastError()));
    sent.request = Handle(WinHttpOpenRequest(sent.connect.get(), widen(method).c_str(), url.target.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             url.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!sent.request) return std::unexpected(error_text(GetLastError()));
    HINTERNET req = sent.request.get();

    // Redirects are followed above; cookies and authentication are the
    // caller's headers, never state kept by the session.
    DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
    if (!WinHttpSetOption(req, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features))
      return std::unexpected("cannot configure the request: " + error_text(GetLastError()));
    DWORD head_timeout = kResponseHeadTimeoutMs;
    if (!WinHttpSetOption(req, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_timeout, sizeof head_timeout))
      KIZ_DEBUG(kTarget, "the response head time-out is not settable: {}", error_text(GetLastError()));
    // The certificate problems of a failed TLS connection arrive through the
    // status callback, during the calls below only: it is removed again
    // before this frame, which holds the flags, is left.
    DWORD secure_failure = 0;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&secure_failure);
    WinHttpSetOption(req, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    WinHttpSetStatusCallback(req, &on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    struct CallbackGuard {
      HINTERNET req;
      ~CallbackGuard() {
        WinHttpSetStatusCallback(req, nullptr, 0, 0);
        DWORD_PTR none = 0;
        WinHttpSetOption(req, WINHTTP_OPTION_CONTEXT_VALUE, &none, sizeof none);
      }
    } callback_guard{req};

    auto add_header = [&](std::string_view name, std::string_view value) -> bool {
      std::wstring line = widen(fmt::format("{}: {}", name, value));
      return WinHttpAddRequestHeaders(req, line.c_str(), static_cast<DWORD>(line.size()), WINHTTP_ADDREQ_FLAG_ADD);
    };
    for (const auto& [name, value] : headers)
      if (!add_header(name, value))
        return std::unexpected(fmt::format("invalid HTTP header {:?}: {}", name, error_text(GetLastError())));
    if (!find_header(headers, "accept")) add_header("Accept", "*/*");
    if (!find_header(headers, "accept-encoding")) add_header("Accept-Encoding", "gzip");

    auto failed = [&](DWORD code) {
      if (code == ERROR_WINHTTP_SECURE_FAILURE && secure_failure != 0) {
        std::string detail = secure_failure_text(secure_failure);
        if (!detail.empty()) return fmt::format("{} (WinHTTP error {})", detail, code);
      }
      return error_text(code);
    };

    bool streamed = std::holds_alternative<request_body::Streamed>(body);
    bool chunked = false;
    if (const auto* bytes = std::get_if<request_body::Bytes>(&body)) {
      if (bytes->bytes.size() > MAXDWORD) return std::unexpected(std::string("the request body is larger than 4 GiB"));
      auto len = static_cast<DWORD>(bytes->bytes.size());
      if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, len ? const_cast<uint8_t*>(bytes->bytes.data()) : nullptr,
                              len, len, 0))
        return std::unexpected(failed(GetLastError()));
    } else if (streamed) {
      // A streamed body of unknown length goes out in the chunked transfer
      // coding (RFC 9112 §7.1), which WinHTTP leaves to the caller; a caller
      // that names the length sends the bytes as they are. Where the chunked
      // coding cannot be sent (Wine), the pieces are pulled first and sent
      // with their length.
      const std::string* length = find_header(headers, "content-length");
      if (!length && running_under_wine()) {
        auto whole = read_whole_body(*reader, buffer);
        if (!whole) return std::unexpected(std::move(whole.error()));
        auto len = static_cast<DWORD>(whole->size());
        if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, len ? whole->data() : nullptr, len, len, 0))
          return std::unexpected(failed(GetLastError()));
      } else {
        DWORD total = WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH;
        if (length) {
          uint64_t n = 0;
          auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
          if (ec != std::errc() || end != length->data() + length->size() || n > MAXDWORD)
            return std::unexpected(fmt::format("invalid Content-Length {:?} for a streamed body", *length));
          total = static_cast<DWORD>(n);
        } else {
          chunked = true;
          if (!find_header(headers, "transfer-encoding")) add_header("Transfer-Encoding", "chunked");
        }
        if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, total, 0))
          return std::unexpected(failed(GetLastError()));
        if (auto written = write_streamed_body(req, *reader, chunked, buffer); !written)
          return std::unexpected(std::move(written.error()));
      }
    } else {
      if (!WinHttpSendRequest(req, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0))
        return std::unexpected(failed(GetLastError()));
    }
    if (!WinHttpReceiveResponse(req, nullptr)) return std::unexpected(failed(GetLastError()));
    return sent;
  }

  static std::expected<ByteString, std::string> read_whole_body(RequestBodyReader& reader, std::span<uint8_t> buffer) {
    ByteString whole;
    for (;;) {
      auto got = reader.read(buffer);
      if (!got) return std::unexpected(std::move(got.error()));
      if (*got == 0) return whole;
      if (whole.size() + *got > MAXDWORD) return std::unexpected(std::string("the request body is larger than 4 GiB"));
      whole.insert(whole.end(), buffer.begin(), buffer.begin() + *got);
    }
  }

  static std::expected<void, std::string> write_streamed_body(HINTERNET req, RequestBodyReader& reader, bool chunked,
                                                              std::span<uint8_t> buffer) {
    auto write = [&](const void* data, size_t len) -> std::expected<void, std::string> {
      DWORD written = 0;
      if (len && !WinHttpWriteData(req, data, static_cast<DWORD>(len), &written))
        return std::unexpected(error_text(GetLastError()));
      return {};
    };
    for (;;) {
      auto got = reader.read(buffer);
      if (!got) return std::unexpected(std::move(got.error()));
      if (*got == 0) break;
      if (chunked) {
        std::array<char, 24> size_line;
        auto* end = fmt::format_to(size_line.data(), "{:x}\r\n", *got);
        if (auto r = write(size_line.data(), end - size_line.data()); !r) return r;
      }
      if (auto r = write(buffer.data(), *got); !r) return r;
      if (chunked) {
        if (auto r = write("\r\n", 2); !r) return r;
      }
    }
    if (chunked) return write("0\r\n\r\n", 5);
    return {};
  }

  Handle session_;
  std::string open_error_;
  uint32_t redirect_limit_;
};

std::shared_ptr<HttpClient> make_client(uint32_t redirect_limit) {
  return std::make_shared<HttpClient>(redirect_limit);
}

// ---- run_fetch ----

void run_fetch(RequestRecord request, std::shared_ptr<HttpClient> client, std::optional<Receiver<BodyMessage>> body,
               std::shared_ptr<EventSink> sink, std::shared_ptr<FetchControl> control) {
  auto fail = [&](std::string message) { emit(*sink, *control, fetch_event::Failed{std::move(message)}); };

  // 1. The URL.
  auto url = parse_url(request.url);
  if (!url) return fail(std::move(url.error()));
  // 2. The request head.
  if (auto invalid = check_request_head(request.method, request.headers)) return fail(std::move(*invalid));

  std::optional<RequestBodyReader> reader;
  if (body) reader.emplace(std::move(*body), sink, control);
  ByteString buffer(kReadBufferSize);

  // 3-4. Send, with the body, and receive the head.
  auto response = client->fetch(request, *url, reader ? &*reader : nullptr, buffer);
  if (!response) return fail(std::move(response.error()));

  // 5. The head.
  emit(*sink, *control, fetch_event::Head{std::move(response->head)});

  // 6. The body, honouring pause and cancel between reads.
  for (;;) {
    if (control->wait_while_paused()) return;
    auto got = response->read(buffer);
    if (!got) return fail(std::move(got.error()));
    if (*got == 0) {
      emit(*sink, *control, fetch_event::End{});
      return;
    }
    emit(*sink, *control, fetch_event::Chunk{ByteString(buffer.begin(), buffer.begin() + *got)});
  }
}

// ---- NativeHttpBackend ----

class NativeHttpBackend final : public HttpBackend {
 public:
  NativeHttpBackend() : following_(make_client(kFollowedRedirects)), direct_(make_client(0)) {}

  FetchHandle start(RequestRecord request, std::shared_ptr<EventSink> sink) override {
    std::shared_ptr<HttpClient> client = request.follow_redirects ? following_ : direct_;
    auto control = std::make_shared<FetchControl>();
    std::optional<kiz_core::base::Sender<BodyMessage>> body_tx;
    std::optional<Receiver<BodyMessage>> body_rx;
    if (std::holds_alternative<request_body::Streamed>(request.body)) {
      auto [tx, rx] = kiz_core::base::channel<BodyMessage>();
      body_tx.emplace(std::move(tx));
      body_rx.emplace(std::move(rx));
    }
    try {
      std::thread([request = std::move(request), client = std::move(client), body_rx = std::move(body_rx), sink,
                   control]() mutable {
        name_thread(L"kiz-fetch");
        try {
          run_fetch(std::move(request), std::move(client), std::move(body_rx), sink, control);
        } catch (...) {
          std::string what = kiz_core::base::describe_current_exception();
          KIZ_ERROR(kTarget, "the request thread stopped: {}", what);
          try {
            emit(*sink, *control, fetch_event::Failed{"the request stopped: " + what});
          } catch (...) {
            KIZ_ERROR(kTarget, "the request's failure could not be delivered: {}",
                      kiz_core::base::describe_current_exception());
          }
        }
      }).detach();
    } catch (const std::system_error& e) {
      emit(*sink, *control, fetch_event::Failed{"cannot start the request: " + e.code().message()});
    }
    return FetchHandle(std::move(body_tx), std::move(control));
  }

 private:
  std::shared_ptr<HttpClient> following_;
  std::shared_ptr<HttpClient> direct_;
};

std::shared_ptr<HttpBackend> http_backend() {
  // Made once, on first use, safely across threads.
  static const std::shared_ptr<HttpBackend> backend = std::make_shared<NativeHttpBackend>();
  return backend;
}

}  // namespace kiz_engine::net
