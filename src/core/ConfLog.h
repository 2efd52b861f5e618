// The conference core's log channel: the framework's channel, a levelled-log manager and the
// logger id the core's lines go to.
#pragma once

#include "keystone/framework/PNLogChannel.h"

using ConfLogChannel = PNLogChannel;

// One levelled line through `channel`; arguments are not evaluated below the logger's level.
#define CONF_LOG(channel, level, ...) PN_CHANNEL_LOG(channel, level, __VA_ARGS__)
