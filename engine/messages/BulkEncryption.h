// Encryption of the common message form without RNP's symmetric layer: a
// session-key packet per recipient key (RecipientPackets.h), then one
// integrity protected data packet (RFC 4880, section 5.13) around the literal
// data packet RNP writes for the same call (binary, no file name, date 0),
// both in partial lengths of 8 KiB as RNP streams them.
//
// CFB encryption is serial, each block needing the ciphertext before it, so
// everything else runs beside the cipher: one thread reads the input, frames
// the literal packet and hashes it for the detection code, the calling thread
// encrypts, and another frames the ciphertext and writes it into the sink
// (through armour when asked). A few chunk buffers go round between them.
// The reading thread only counts what it read; the calling thread tells the
// caller's observer (the progress events) while it encrypts or waits, and a
// cancel it gets back stops the reader and the writer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/abi/SdkAbi.h"
#include "engine/io/InputSource.h"
#include "engine/io/OutputSinks.h"
#include "engine/messages/RecipientPackets.h"
#include "engine/rnp/RnpSupport.h"

namespace TarnwickEngine::Messages {

// The input is read a piece at a time; one that ends within its first piece
// is done on the calling thread. The plaintext (prefix, literal packet,
// detection code) is encrypted a chunk at a time, a multiple of every block
// size.
inline constexpr std::size_t kBulkReadSize = std::size_t{256} << 10;
inline constexpr std::size_t kBulkChunkSize = std::size_t{512} << 10;

// The recipients' keys as this road writes to them; none when one of them is
// of an algorithm it does not write, or while the road is switched off.
std::optional<std::vector<RecipientKey>> BulkRecipients(const std::vector<Rnp::Key>& keys);

// How often the calling thread looks at the reader's count while it waits.
inline constexpr std::chrono::milliseconds kBulkProgressPoll{20};

// Writes the whole message into the sink, without committing it, with a new
// session key for the cipher (its RFC 4880 number). 0, else the error: the
// sink's refusal first, then a failed read, then anything else. The input's
// observer, if it has one, is told its reads on the calling thread
// (io/ReadRelay.h); its non-zero answer stops the call with that answer.
SdkAbi::SdkError EncryptInBulk(const std::vector<RecipientKey>& recipients, std::uint8_t cipher,
                               Io::InputSource& input, Io::OutputSink& sink);

}  // namespace TarnwickEngine::Messages
