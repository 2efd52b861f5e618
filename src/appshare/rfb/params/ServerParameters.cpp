/*
 * Defines the settings of the screen-sharing code as global objects, each with its text name,
 * description and default. No configuration is passed, so they all register themselves in the
 * global one while the program's static objects are constructed. Within this file construction
 * follows the order of definition, which matters where one object uses another: the remapper comes
 * before the parameter that fills it, and the password file before the password.
 */
#include "appshare/rfb/params/ServerParameters.h"

namespace rfb {

// Defined here, before the parameter that installs its mapping, so that the remapper exists
// when that parameter is made.
KeyRemapper KeyRemapper::defInstance;

namespace params {

// Items apply from left to right, so general ones belong first: with a registered target t,
// "*:t:30,KeyRemapper:t:100" gives every writer level 30 and then raises KeyRemapper to 100.
LogParameter log(
    "Log",
    "Specifies which log output should be directed to which target logger, and the level of output "
    "to log. Format is <log>:<target>:<level>[, ...].",
    "");
// Each new text replaces the whole mapping, so the items to be kept must be repeated in it. The
// "<>" form, which swaps two symbols, is accepted too.
KeyMapParameter remapKeys(
    "RemapKeys",
    "Comma-separated list of incoming keysyms to remap.  Mappings are expressed as two hex "
    "values, prefixed by 0x, and separated by ->",
    "");
// Incoming and reverse connections have separate settings; changing this one leaves the reverse
// one as it is.
StringParameter securityTypes("SecurityTypes",
                              "Specify which security scheme to use for incoming connections (None, VncAuth)",
                              "VncAuth");
StringParameter reverseSecurityTypes("ReverseSecurityTypes",
                                     "Specify encryption scheme to use for reverse connections (None)",
                                     "None");
// Must stay above password, which is given its address: it is then constructed first and destroyed
// last.
StringParameter passwordFile("PasswordFile", "Password file for VNC authentication", "");
VncAuthPasswdParameter password(
    "Password", "Obfuscated binary encoding of the password which clients must supply to access the server",
    &passwordFile);
// The key of the classic RFB password file, so that files written by other VNC servers' tools
// are read; a setting rather than a constant, as every built-in key is.
const unsigned char kClassicObfuscationKey[8] = {23, 82, 107, 6, 35, 78, 88, 7};
// The stored password bytes depend on this key, so bytes written under one key do not give the
// same password under another; change both together.
BinaryParameter obfuscationKey(
    "PasswordObfuscationKey",
    "The 8-byte DES key under which the Password parameter and the password file hold the password",
    kClassicObfuscationKey, sizeof kClassicObfuscationKey);
IntParameter blacklistThreshold(
    "BlacklistThreshold",
    "The number of unauthenticated connection attempts allowed from any individual host "
    "before that host is black-listed",
    5);
IntParameter blacklistTimeout(
    "BlacklistTimeout",
    "The initial timeout applied when a host is first black-listed.  The host cannot "
    "re-attempt a connection until the timeout expires.",
    10);
// The range starts at 0 because zero is a valid setting here; a negative value is refused and the
// old one stays.
IntParameter idleTimeout(
    "IdleTimeout",
    "The number of seconds after which an idle VNC connection will be dropped (zero means no "
    "timeout)",
    3600, 0, INT_MAX);
// In milliseconds, unlike the timeouts above, which are in seconds: 20000 is 20 seconds.
IntParameter clientWaitTimeMillis(
    "ClientWaitTimeMillis", "The number of milliseconds to wait for a client which is no longer responding",
    20000, 0, INT_MAX);
BoolParameter compareFB("CompareFB", "Perform pixel comparison on framebuffer to reduce unnecessary updates",
                        true);
BoolParameter protocol3_3(
    "Protocol3.3", "Always use protocol version 3.3 for backwards compatibility with badly-behaved clients",
    false);
// This and neverShared are independent values, and nothing here stops both from being true; code
// that reads them has to settle which one wins.
BoolParameter alwaysShared(
    "AlwaysShared", "Always treat incoming connections as shared, regardless of the client-specified setting",
    false);
BoolParameter neverShared(
    "NeverShared", "Never treat incoming connections as shared, regardless of the client-specified setting",
    false);
BoolParameter disconnectClients(
    "DisconnectClients",
    "Disconnect existing clients if an incoming connection is non-shared. If combined "
    "with NeverShared then new connections will be refused while there is a client "
    "active",
    true);
// Keys, pointer and the two clipboard directions each have their own switch, so a view-only
// session needs at least this one and acceptPointerEvents turned off.
BoolParameter acceptKeyEvents("AcceptKeyEvents", "Accept key press and release events from clients.", true);
BoolParameter acceptPointerEvents("AcceptPointerEvents",
                                  "Accept pointer press and release events from clients.", true);
BoolParameter acceptCutText("AcceptCutText", "Accept clipboard updates from clients.", true);
BoolParameter sendCutText("SendCutText", "Send clipboard changes to clients.", true);
BoolParameter queryConnect("QueryConnect", "Prompt the local user to accept or reject incoming connections.",
                           false);
// The default is 256 x 1024 bytes.
IntParameter maxCutText("MaxCutText", "Maximum permitted length of an incoming clipboard update", 262144);
// Framebuffer sizes from the sharing side are bounded before the viewer sizes anything by
// them; 8192 x 8192 covers every display a sharer can have.
IntParameter maxDesktopWidth("MaxDesktopWidth", "Largest framebuffer width accepted from a server", 8192, 1,
                             65535);
// The lower bound of 1 also refuses text that is not a number, since that counts as 0. The upper
// bound is the largest value of the 16-bit size fields in the RFB protocol.
IntParameter maxDesktopHeight("MaxDesktopHeight", "Largest framebuffer height accepted from a server", 8192,
                              1, 65535);
// 9 is zlib's highest level, which favours small output over speed.
IntParameter zlibLevel("ZlibLevel", "Zlib compression level", 9);
IntParameter codecID("codecID", "codecID", 3);
IntParameter qualityLevel("qualityLevel", "qualityLevel", 35);
BoolParameter forceKeyFrame("forceKeyFrame", "forceKeyFrame", false);

}  // namespace params
}  // namespace rfb
