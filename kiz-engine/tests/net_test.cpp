// The portable half of the HTTP layer: event delivery, the request-body
// reader, the handle, and the pieces of the client (reason phrases, header
// parsing, request checks, gzip).
#include <kiz_engine/net.hpp>

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace kiz_engine::net;
using namespace std::chrono_literals;
namespace base = kiz_core::base;

ByteString bytes_of(std::string_view s) { return ByteString(s.begin(), s.end()); }

// Events: a sink that records the index of every event it is given.
struct Events {
  std::mutex lock;
  std::vector<FetchEvent> seen;
  std::shared_ptr<EventSink> sink = std::make_shared<EventSink>([this](FetchEvent e) {
    std::lock_guard guard(lock);
    seen.push_back(std::move(e));
  });

  size_t count() {
    std::lock_guard guard(lock);
    return seen.size();
  }
  std::vector<size_t> kinds() {
    std::lock_guard guard(lock);
    std::vector<size_t> out;
    for (const auto& e : seen) out.push_back(e.index());
    return out;
  }
};

constexpr size_t kBodyWanted = 0, kHead = 1, kChunk = 2, kEnd = 3, kFailed = 4;

TEST(NetEmit, DeliversInOrderUntilCancelled) {
  Events events;
  FetchControl control;
  emit(*events.sink, control, fetch_event::Head{});
  emit(*events.sink, control, fetch_event::Chunk{bytes_of("a")});
  control.cancel();
  emit(*events.sink, control, fetch_event::Chunk{bytes_of("b")});
  emit(*events.sink, control, fetch_event::End{});
  emit(*events.sink, control, fetch_event::Failed{"late"});
  EXPECT_EQ(events.kinds(), (std::vector<size_t>{kHead, kChunk}));
}

TEST(NetEmit, SinkMayPauseAndCancelItsOwnRequest) {
  FetchControl control;
  int calls = 0;
  auto sink = std::make_shared<EventSink>([&](FetchEvent) {
    ++calls;
    control.set_paused(true);
    control.cancel();
  });
  emit(*sink, control, fetch_event::End{});
  emit(*sink, control, fetch_event::End{});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(control.is_paused());
}

TEST(NetControl, CancelWakesAPausedWaiter) {
  FetchControl control;
  control.set_paused(true);
  auto waiter = std::async(std::launch::async, [&] { return control.wait_while_paused(); });
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  control.cancel();
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

TEST(NetControl, ResumeWakesAPausedWaiter) {
  FetchControl control;
  control.set_paused(true);
  auto waiter = std::async(std::launch::async, [&] { return control.wait_while_paused(); });
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  control.set_paused(false);
  ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(waiter.get());
}

// A reader and the handle that feeds it, as a streamed request has them.
struct StreamedBody {
  Events events;
  std::shared_ptr<FetchControl> control = std::make_shared<FetchControl>();
  std::optional<FetchHandle> handle;
  std::optional<RequestBodyReader> reader;

  StreamedBody() {
    auto [tx, rx] = base::channel<BodyMessage>();
    handle.emplace(std::move(tx), control);
    reader.emplace(std::move(rx), events.sink, control);
  }

  // read_all: every byte until the end, in reads of `step` bytes.
  std::expected<std::string, std::string> read_all(size_t step) {
    std::string out;
    ByteString buffer(step);
    for (;;) {
      auto got = reader->read(buffer);
      if (!got) return std::unexpected(got.error());
      if (*got == 0) return out;
      out.append(buffer.begin(), buffer.begin() + *got);
    }
  }
};

TEST(NetBodyReader, ReadsQueuedPiecesAcrossSmallReads) {
  StreamedBody body;
  body.handle->write_body(bytes_of("hello "));
  body.handle->write_body({});  // an empty piece asks again
  body.handle->write_body(bytes_of("world"));
  body.handle->finish_body();
  body.handle->write_body(bytes_of("dropped"));
  auto text = body.read_all(4);
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_EQ(*text, "hello world");
  // Asked once per piece, once more for the end; never after the end.
  EXPECT_EQ(body.events.kinds(), (std::vector<size_t>(4, kBodyWanted)));
  ByteString buffer(8);
  EXPECT_EQ(body.reader->read(buffer), 0u);
  EXPECT_EQ(body.events.count(), 4u);
}

TEST(NetBodyReader, DroppedHandleEndsTheBody) {
  StreamedBody body;
  body.handle->write_body(bytes_of("partial"));
  body.handle.reset();
  auto text = body.read_all(64);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "partial");
}

TEST(NetBodyReader, BlocksUntilThePieceIsWritten) {
  StreamedBody body;
  auto reading = std::async(std::launch::async, [&] { return body.read_all(64); });
  EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout);
  body.handle->write_body(bytes_of("late"));
  body.handle->finish_body();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(reading.get().value_or("<failed>"), "late");
}

TEST(NetBodyReader, CancelFailsAWaitingReadWithoutEvents) {
  StreamedBody body;
  auto reading = std::async(std::launch::async, [&] { return body.read_all(64); });
  EXPECT_EQ(reading.wait_for(50ms), std::future_status::timeout);
  size_t before = body.events.count();
  body.handle->cancel();
  ASSERT_EQ(reading.wait_for(5s), std::future_status::ready);
  auto result = reading.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cancelled");
  EXPECT_EQ(body.events.count(), before);
  EXPECT_TRUE(body.control->is_cancelled());
}

TEST(NetHandle, OperationsWithoutBodyChannelOrAfterCancelDoNothing) {
  auto control = std::make_shared<FetchControl>();
  FetchHandle handle(std::nullopt, control);
  handle.write_body(bytes_of("ignored"));
  handle.finish_body();
  handle.set_paused(true);
  EXPECT_TRUE(control->is_paused());
  handle.cancel();
  EXPECT_TRUE(control->is_cancelled());
  handle.set_paused(false);  // the handle was released by cancel
  EXPECT_TRUE(control->is_paused());
  handle.cancel();
}

TEST(NetStatusText, GivesTheStandardPhrase) {
  const std::pair<uint16_t, std::string_view> cases[] = {
      {200, "OK"}, {204, "No Content"}, {301, "Moved Permanently"}, {302, "Found"},
      {304, "Not Modified"}, {404, "Not Found"}, {418, "I'm a teapot"}, {500, "Internal Server Error"},
      {599, ""}, {0, ""}, {299, ""}, {1000, ""},
  };
  for (auto [code, phrase] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(status_text(code), phrase);
  }
}

TEST(NetUtf8Lossy, ReplacesMaximalSubparts) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xE6\x89\x93\xE5\xBC\x80", "\xE6\x89\x93\xE5\xBC\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE6\x89", "\xEF\xBF\xBD"},
      {"\xE6\x89z", "\xEF\xBF\xBDz"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(utf8_lossy(in), out);
  }
}

TEST(NetHeaderBlock, ParsesLinesInOrder) {
  HeaderPairs headers = parse_header_block(
      "HTTP/1.1 200 OK\r\n"
      "Content-Type: text/plain\r\n"
      "Set-Cookie: a=1\r\n"
      "SET-COOKIE:b=2  \r\n"
      "X-Folded: one\r\n"
      "\t two\r\n"
      "no colon here\r\n"
      "X-Text: \xE6\x89\x93 \xFF\n"
      "X-Empty:\r\n"
      "\r\n"
      "After: the head\r\n");
  HeaderPairs expected{{"content-type", "text/plain"}, {"set-cookie", "a=1"}, {"set-cookie", "b=2"},
                       {"x-folded", "one two"},         {"x-text", "\xE6\x89\x93 \xEF\xBF\xBD"},
                       {"x-empty", ""}};
  EXPECT_EQ(headers, expected);
}

TEST(NetRequestHead, RefusesInvalidMethodsNamesAndValues) {
  struct Case {
    const char* name;
    std::string method;
    HeaderPairs headers;
    bool valid;
  };
  const Case cases[] = {
      {"plain GET", "GET", {{"Accept", "*/*"}, {"X-Dup", "1"}, {"X-Dup", "2"}}, true},
      {"extension method", "PROPFIND", {}, true},
      {"value with tab and UTF-8", "POST", {{"X-Text", "a\tb \xE6\x89\x93"}}, true},
      {"empty method", "", {}, false},
      {"space in method", "GE T", {}, false},
      {"empty header name", "GET", {{"", "x"}}, false},
      {"space in header name", "GET", {{"Bad Name", "x"}}, false},
      {"colon in header name", "GET", {{"a:b", "x"}}, false},
      {"CR LF in value", "GET", {{"X-Evil", "a\r\nInjected: 1"}}, false},
      {"NUL in value", "GET", {{"X-Nul", std::string("a\0b", 3)}}, false},
      {"DEL in value", "GET", {{"X-Del", "a\x7F"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto problem = check_request_head(c.method, c.headers);
    EXPECT_EQ(!problem.has_value(), c.valid) << problem.value_or("");
    if (problem) {
      EXPECT_FALSE(problem->empty());
    }
  }
}

// gzip_of: the bytes in the gzip format.
ByteString gzip_of(const ByteString& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  ByteString out(deflateBound(&z, data.size()) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

ByteString pattern(size_t size) {
  ByteString out(size);
  for (size_t k = 0; k < size; ++k) out[k] = static_cast<uint8_t>(k % 251);
  return out;
}

// decode: feeds `coded` in pieces of `piece` bytes and inflates into a buffer
// of `out_size` bytes, the way the client's body loop does.
std::expected<ByteString, std::string> decode(const ByteString& coded, size_t piece, size_t out_size) {
  GzipDecoder decoder;
  ByteString result, out(out_size);
  size_t fed = 0;
  for (;;) {
    if (decoder.needs_input()) {
      size_t n = std::min(piece, coded.size() - fed);
      decoder.give(std::span<const uint8_t>(coded.data() + fed, n));
      fed += n;
    }
    auto got = decoder.inflate(out);
    if (!got) return std::unexpected(got.error());
    if (*got > 0) {
      EXPECT_LE(*got, out_size);
      result.insert(result.end(), out.begin(), out.begin() + *got);
    } else if (!decoder.needs_input()) {
      return result;
    }
  }
}

TEST(NetGzip, DecodesInAnyPieceSizes) {
  const ByteString data = pattern(300'000);
  const ByteString coded = gzip_of(data);
  for (auto [piece, out] : {std::pair<size_t, size_t>{1, 7}, {100, 65536}, {65536, 65536}, {coded.size(), 1000}}) {
    SCOPED_TRACE(testing::Message() << piece << " / " << out);
    auto decoded = decode(coded, piece, out);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_TRUE(*decoded == data);
  }
}

TEST(NetGzip, DecodesConcatenatedMembersAndEmptyBodies) {
  ByteString coded = gzip_of(bytes_of("first "));
  ByteString second = gzip_of(bytes_of("second"));
  coded.insert(coded.end(), second.begin(), second.end());
  auto decoded = decode(coded, 5, 64);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "first second");

  auto empty = decode({}, 64, 64);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(NetGzip, ReportsTruncatedAndDamagedBodies) {
  const ByteString coded = gzip_of(pattern(10'000));
  ByteString truncated(coded.begin(), coded.end() - 10);
  auto cut = decode(truncated, 512, 4096);
  ASSERT_FALSE(cut.has_value());
  EXPECT_NE(cut.error().find("gzip"), std::string::npos);

  ByteString damaged = coded;
  damaged[20] ^= 0xFF;
  damaged[21] ^= 0xFF;
  EXPECT_FALSE(decode(damaged, 512, 4096).has_value());

  EXPECT_FALSE(decode(bytes_of("plain text, not gzip"), 512, 4096).has_value());
}

}  // namespace
