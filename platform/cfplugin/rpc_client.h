// A client of Go's net/rpc protocol over one connection: each call sends a
// Request header and the argument, and reads a Response header and the
// reply, all in gob.
//
// A method's failure arrives as the string Response.Error and is returned
// as an error with exactly that message; the reply that follows it is read and
// dropped. A broken stream (a closed connection, malformed gob) fails the
// call and every later one. Calls are sequential; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "platform/cfplugin/gob/decoder.h"
#include "platform/cfplugin/gob/encoder.h"
#include "platform/cfplugin/socket.h"

namespace cfplugin {

struct RpcRequest {
  std::string ServiceMethod;
  std::uint64_t Seq = 0;
};

struct RpcResponse {
  std::string ServiceMethod;
  std::uint64_t Seq = 0;
  std::string Error;
};

namespace gob {
template <>
struct Schema<RpcRequest> {
  static constexpr std::string_view name = "Request";
  static constexpr auto fields =
      std::tuple{Field{"ServiceMethod", &RpcRequest::ServiceMethod}, Field{"Seq", &RpcRequest::Seq}};
};

template <>
struct Schema<RpcResponse> {
  static constexpr std::string_view name = "Response";
  static constexpr auto fields = std::tuple{Field{"ServiceMethod", &RpcResponse::ServiceMethod},
                                            Field{"Seq", &RpcResponse::Seq}, Field{"Error", &RpcResponse::Error}};
};
}  // namespace gob

class RpcClient {
 public:
  explicit RpcClient(LoopbackConnection connection) : connection_(std::move(connection)), decoder_(connection_) {}
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  template <class Argument, class Reply>
  base::Status Call(std::string_view method, const Argument& argument, Reply& reply) {
    if (broken_) return *broken_;
    const RpcRequest request{std::string(method), next_seq_++};
    std::vector<std::uint8_t> out;
    encoder_.Encode(request, out);
    encoder_.Encode(argument, out);
    if (auto written = connection_.WriteAll(out); !written) return Break(method, std::move(written).error());

    RpcResponse response;
    if (auto read = decoder_.Decode(response); !read) return Break(method, std::move(read).error());
    if (response.Seq != request.Seq)
      return Break(method, base::Error("the reply answers call " + std::to_string(response.Seq) + ", not call " +
                                       std::to_string(request.Seq)));
    if (!response.Error.empty()) {
      // The call fails with the peer's error either way; a reply that cannot
      // be skipped leaves the stream unreadable, which only the next call
      // reports.
      if (auto skipped = decoder_.Skip(); !skipped) Break(method, std::move(skipped).error());
      return base::Error(response.Error);
    }
    if (auto read = decoder_.Decode(reply); !read) return Break(method, std::move(read).error());
    return {};
  }

 private:
  /// Marks the stream unusable and returns the error that broke it.
  base::Error Break(std::string_view method, base::Error cause) {
    broken_ = base::Error::Wrap("rpc: " + std::string(method) + ": ", std::move(cause));
    return *broken_;
  }

  LoopbackConnection connection_;
  gob::Encoder encoder_;
  gob::Decoder decoder_;
  std::uint64_t next_seq_ = 0;
  std::optional<base::Error> broken_;
};

}  // namespace cfplugin
