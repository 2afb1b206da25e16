// Feeds arbitrary bytes to the gob decoder as a stream from the CLI: every
// value walked and dropped, then read as the records a plugin asks for.
#include <cstddef>
#include <cstdint>

#include "platform/cfplugin/gob/decoder.h"
#include "platform/cfplugin/gob/memory_stream.h"
#include "platform/cfplugin/models.h"
#include "platform/cfplugin/rpc_client.h"

using namespace cfplugin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const gob::Bytes bytes(data, size);
  {
    gob::MemoryStream stream(bytes);
    gob::Decoder decoder(stream);
    while (decoder.Skip().ok()) {
    }
  }
  {
    gob::MemoryStream stream(bytes);
    gob::Decoder decoder(stream);
    for (;;) {
      RpcResponse response;
      ServiceModel service;
      PluginMetadata metadata;
      if (!decoder.Decode(response).ok() || !decoder.Decode(service).ok() || !decoder.Decode(metadata).ok()) break;
    }
  }
  return 0;
}
