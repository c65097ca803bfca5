// What a decode's input looks like from its first bytes, as RNP tells it:
// binary packets, an armored message (maybe after some text), or anything
// else. Both roads of a decode take an input by the same judgement and read
// its packets the same way.
#pragma once

#include <memory>

#include "engine/io/InputSource.h"
#include "engine/messages/ArmorReader.h"

namespace TarnwickEngine::Messages {

enum class InputForm { Binary, ArmoredMessage, Other };

// Peeks at the input's start; reads nothing away.
InputForm FormOf(Io::InputSource& input);
// True for input that neither starts with a packet RNP starts a message
// with nor holds an armor line where RNP would look for one, or whose first
// armored block is a key block: nothing RNP could read as a message or a
// signature, told before RNP says so on the standard error.
bool HoldsNoOpenPgp(Io::InputSource& input);

// True for binary input that does not start as a detached signature may
// (with a signature, a marker, or compressed data holding signatures): no
// signature RNP could check.
bool HoldsNoSignature(Io::InputSource& input);

// True for binary input of known size whose first packet, as its length
// says, runs past its end: a message or signature cut short there, told
// before RNP reads into the cut.
bool CutShort(Io::InputSource& input);

// A reader of the input's packets: its bytes as they are, or decoded by an
// armor reader made in armor. The input must outlive the reader.
Decryption::ReadFunction PacketReader(Io::InputSource& input, bool armored,
                                      std::unique_ptr<Decryption::ArmorReader>& armor);

}  // namespace TarnwickEngine::Messages
