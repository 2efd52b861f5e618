// The parameters of the screen-sharing code, registered in the global configuration when the
// program starts. Their owners read them directly (`if (params::compareFB) ...`) and the
// sharer's settings are copied into them through the typed setters.
#pragma once

#include "appshare/rfb/params/Configuration.h"
#include "appshare/rfb/params/KeyRemapper.h"
#include "appshare/rfb/params/LogParameter.h"
#include "appshare/rfb/security/SSecurityVncAuth.h"

namespace rfb {
namespace params {

extern LogParameter log;                      // "Log"
extern KeyMapParameter remapKeys;             // "RemapKeys"
extern StringParameter securityTypes;         // "SecurityTypes"
extern StringParameter reverseSecurityTypes;  // "ReverseSecurityTypes"
extern StringParameter passwordFile;          // "PasswordFile"
extern VncAuthPasswdParameter password;       // "Password" (obfuscated bytes), linked to "PasswordFile"
extern BinaryParameter obfuscationKey;        // "PasswordObfuscationKey" (8 bytes)
extern IntParameter blacklistThreshold;       // "BlacklistThreshold"
extern IntParameter blacklistTimeout;         // "BlacklistTimeout", seconds
extern IntParameter idleTimeout;              // "IdleTimeout", seconds
extern IntParameter clientWaitTimeMillis;     // "ClientWaitTimeMillis"
extern BoolParameter compareFB;               // "CompareFB"
extern BoolParameter protocol3_3;             // "Protocol3.3"
extern BoolParameter alwaysShared;            // "AlwaysShared"
extern BoolParameter neverShared;             // "NeverShared"
extern BoolParameter disconnectClients;       // "DisconnectClients"
extern BoolParameter acceptKeyEvents;         // "AcceptKeyEvents"
extern BoolParameter acceptPointerEvents;     // "AcceptPointerEvents"
extern BoolParameter acceptCutText;           // "AcceptCutText"
extern BoolParameter sendCutText;             // "SendCutText"
extern BoolParameter queryConnect;            // "QueryConnect"
extern IntParameter maxCutText;               // "MaxCutText", bytes
extern IntParameter maxDesktopWidth;          // "MaxDesktopWidth", pixels
extern IntParameter maxDesktopHeight;         // "MaxDesktopHeight", pixels
extern IntParameter zlibLevel;                // "ZlibLevel"
extern IntParameter codecID;                  // "codecID"
extern IntParameter qualityLevel;             // "qualityLevel"
extern BoolParameter forceKeyFrame;           // "forceKeyFrame"

}  // namespace params
}  // namespace rfb
