// One fully set message of every kind of Im.User, filled by the rule that
// tests/peers/im_proto_peer.py applies from its descriptors (n the field number, i the
// element of a repeated field, 0 or 1):
//   int32 -n + i, int64 -n * 2^40 + i, uint32 4000000000 + n + i, uint64 2^63 + n + i,
//   bool (n even) != (i == 1), string "<name>-<n>" or "<name>-<n>.<i>",
//   bytes "\x00\xff<name>" (+ ".<i>"), sub-messages filled by the same rule,
//   repeated fields two elements.
#pragma once

#include <google/protobuf/message_lite.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imtest {

using MessageMaker = std::function<std::unique_ptr<google::protobuf::MessageLite>()>;

// A maker of messages of type T, each set up by `set(T&)`.
template <typename T, typename F>
MessageMaker makerOf(F set) {
    return [set] {
        auto m = std::make_unique<T>();
        set(*m);
        return std::unique_ptr<google::protobuf::MessageLite>(std::move(m));
    };
}

struct FullMessage {
    std::string name;  // the message name inside the package
    MessageMaker make;
};

// All 63, in declaration order.
const std::vector<FullMessage>& fullMessages();

}  // namespace imtest
