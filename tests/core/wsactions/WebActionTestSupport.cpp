/*
 * Runs the web-service actions against a chosen endpoint, with a configuration in a temporary
 * directory, and records what they do. ActionFixture ties the parts together: an action sends
 * through the service, its outcome is collected by RecordingReceiver, and work meant for the main
 * thread waits in MainThread until the test drains it. A test therefore executes an action, waits
 * with result(n), drains, and only then looks at the container, whose overrides log each call and
 * its thread before passing it on. The free functions pick members out of captured requests, split
 * journal lines and build replies and expected values.
 */
#include "core/wsactions/WebActionTestSupport.h"

#include <cstdio>
#include <sstream>

#include "keystone/baselib/WStringConvert.h"
#include "platform/Paths.h"
#include "webservice/SoapTestSupport.h"

namespace kvtest {

// Reserves four bytes for each wide character, the most UTF-8 needs, plus one. That last byte is
// withheld from the converter and stays zero, so the text is terminated even when the buffer is
// full. One three-byte character gets a buffer of five.
std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    std::vector<char> buffer(w.size() * 4 + 1, '\0');
    WBASELIB::ConvertUnicodeToUtf8(w.c_str(), buffer.data(), int(buffer.size()) - 1);
    return buffer.data();
}

// UTF-8 never has fewer bytes than the text has wide characters, so the byte count plus a
// terminator is room enough: three bytes of one Chinese character become a single wide one.
std::wstring wide(const std::string& s) {
    std::vector<wchar_t> buffer(s.size() + 1, L'\0');
    WBASELIB::ConvertUtf8ToUnicode(s.c_str(), buffer.data(), int(buffer.size()));
    return buffer.data();
}

namespace {

std::string unescapeXml(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const size_t end = text.find(';', i);
        const std::string entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (!entity.empty() && entity[0] == '#') {
            // Hexadecimal and decimal references name the same character: #x4f1a and #20250 both
            // give the three bytes e4 bc 9a.
            const unsigned long code = entity[1] == 'x' ? std::stoul(entity.substr(2), nullptr, 16)
                                                        : std::stoul(entity.substr(1), nullptr, 10);
            out += utf8(std::wstring(1, wchar_t(code)));
        }
        i = end + 1;
    }
    return out;
}

// The opening tag of member `name` and where it ends, or npos.
size_t findMember(const std::string& request, const std::string& name, size_t& tagEnd) {
    const std::string open = "<ns1:" + name;
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1)) {
        // Rejects longer names that merely start the same way: a search for user must not stop at
        // userName. The search then goes on one character further.
        const char next = request[at + open.size()];
        if (next == '>' || next == ' ' || next == '/') {
            // Stays npos when the tag is cut off, so callers check it as well as the returned
            // position.
            tagEnd = request.find('>', at);
            return at;
        }
    }
    return std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {
// Init is given a poster, and this one drops every message.
void noPoster(MsgHandler*, CMsgMpNode*) {}
}  // namespace

ActionTestContainer::ActionTestContainer(TestFactory& factory, CConfEventSink& sink, CConfConfig& config,
                                         CWebService* service) {
    Init(&factory, &sink, &config, nullptr, nullptr, noPoster);
    CConfDataContainer::SetWebService(service);
}

// Notes the thread of every call but the text of changes only, so onlyOn covers plain reads too
// while changes() lists what may have altered the container.
void ActionTestContainer::record(std::string what, bool change) {
    threads_.push_back(std::this_thread::get_id());
    if (change) changes_.push_back(std::move(what));
}

// Also true when nothing has been recorded, so a test should check for expected changes as well.
bool ActionTestContainer::onlyOn(std::thread::id thread) const {
    for (std::thread::id t : threads_) {
        if (t != thread) return false;
    }
    return true;
}

std::string ActionTestContainer::keyCode() {
    std::string out;
    // Calls the base directly, so a test's own look at the key leaves no entry in the record.
    CConfDataContainer::GetKeyCode(out);
    return out;
}

bool ActionTestContainer::InitFileManagerComponent() {
    // Recorded before the base runs, so an entry marks the start of a call and recorded calls made
    // inside it follow it. The base is named explicitly because a plain call would come back here.
    record("InitFileManagerComponent()", true);
    return CConfDataContainer::InitFileManagerComponent();
}

bool ActionTestContainer::LoginFileServer(uint32_t roomId) {
    record("LoginFileServer(" + std::to_string(roomId) + ")", true);
    return CConfDataContainer::LoginFileServer(roomId);
}

IConfConfig* ActionTestContainer::GetConfConfig() {
    record("GetConfConfig", false);
    return CConfDataContainer::GetConfConfig();
}

IUserManager* ActionTestContainer::GetUserManager() {
    record("GetUserManager", true);
    return CConfDataContainer::GetUserManager();
}

void ActionTestContainer::GetPinYinString(std::wstring& in, std::wstring& out) {
    record("GetPinYinString", false);
    CConfDataContainer::GetPinYinString(in, out);
}

std::list<RoomInfo>& ActionTestContainer::GetRoomList() {
    // Counts as a change because the caller receives the list itself and can alter it unseen; the
    // same goes for the processing room and the server record.
    record("GetRoomList", true);
    return CConfDataContainer::GetRoomList();
}

void ActionTestContainer::AddRoomListInfo(std::list<RoomInfo>& added) {
    // The size is taken before the base gets the list, which it receives by non-const reference
    // and could empty.
    record("AddRoomListInfo(" + std::to_string(added.size()) + ")", true);
    CConfDataContainer::AddRoomListInfo(added);
}

void ActionTestContainer::GetKeyCode(std::string& out) {
    record("GetKeyCode", false);
    CConfDataContainer::GetKeyCode(out);
}

void ActionTestContainer::SetKeyCode(const char* code) {
    // Building a string from a null pointer is undefined, so null gets a text of its own.
    record(std::string("SetKeyCode(") + (code ? code : "<null>") + ")", true);
    CConfDataContainer::SetKeyCode(code);
}

RoomInfo& ActionTestContainer::GetProcessingRoomInfo() {
    record("GetProcessingRoomInfo", true);
    return CConfDataContainer::GetProcessingRoomInfo();
}

RoomSrvInfo* ActionTestContainer::GetRoomSrvInfo() {
    record("GetRoomSrvInfo", true);
    return CConfDataContainer::GetRoomSrvInfo();
}

CWebService* ActionTestContainer::GetWebService() {
    record("GetWebService", false);
    return CConfDataContainer::GetWebService();
}

void ActionTestContainer::SetWebLogin(int8_t on) {
    // to_string promotes the int8_t to int and gives the digit 1, not the character with that
    // code.
    record("SetWebLogin(" + std::to_string(on) + ")", true);
    CConfDataContainer::SetWebLogin(on);
}

MeetingListPage ActionTestContainer::GetMeetingListPage() {
    record("GetMeetingListPage", false);
    return CConfDataContainer::GetMeetingListPage();
}

void ActionTestContainer::SetMeetingListPage(const MeetingListPage& p) {
    record("SetMeetingListPage(" + std::to_string(p.PageNo) + "," + std::to_string(p.PageSize) + "," +
               std::to_string(p.PageCount) + "," + std::to_string(p.TotalCount) + ")",
           true);
    CConfDataContainer::SetMeetingListPage(p);
}

// ---------------------------------------------------------------------------------------------

void RecordingReceiver::add(Reported r) {
    // Runs on the thread that delivers the report, which lets a test tell the runner's worker from
    // the main thread.
    r.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock_);
    results_.push_back(std::move(r));
    changed_.notify_all();
}

void RecordingReceiver::OnActionResult(int result, uint32_t actionType) {
    add({result, actionType, {}, {}});
}

void RecordingReceiver::OnSendEmailResult(long result) {
    // This callback brings no action type, so a fixed number is filled in, as in the ones below,
    // to keep the reports apart in the one list.
    add({result, 11, {}, {}});
}

void RecordingReceiver::OnSendGeneralEmailResult(long result, std::string text) {
    add({result, 14, std::move(text), {}});
}

void RecordingReceiver::OnGetUserInviteContentV2Result(long result, std::string content) {
    add({result, 13, std::move(content), {}});
}

// Copies the reply into text of the form name=value; so that the stored report does not depend on
// the command's memory. An absent member is left out, an empty one appears as status=; and a reply
// without out gives an empty text.
void RecordingReceiver::OnGetClientVersionResult(long result, CCMDGetClientVersion& command) {
    std::string text;
    if (const ns2__ApiClientVersionRespose* out = command.response.out) {
        auto put = [&](const char* name, const char* value) {
            if (value != nullptr) text += std::string(name) + "=" + value + ";";
        };
        put("versionName", out->versionName);
        put("versionCode", out->versionCode);
        put("versionNum", out->versionNum);
        put("versionBuildNum", out->versionBuildNum);
        put("status", out->status);
        put("upgrade", out->upgrade);
        put("explains", out->explains);
        put("adress", out->adress);
        put("clientType", out->clientType);
        if (out->versionSize != nullptr) text += "versionSize=" + std::to_string(*out->versionSize) + ";";
    }
    add({result, 15, std::move(text), {}});
}

// Counts all reports since construction, not those after the call, so a report that arrived
// earlier satisfies it at once. Returns false when the limit passes first.
bool RecordingReceiver::waitFor(size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return results_.size() >= n; });
}

// Returns a copy, so the caller can walk through it while the worker adds more.
std::vector<Reported> RecordingReceiver::results() {
    std::lock_guard<std::mutex> guard(lock_);
    return results_;
}

// ---------------------------------------------------------------------------------------------

ConfigFixture::ConfigFixture(const std::string& configXml) {
    // Set before the configuration exists, so nothing it does reaches the real home directory.
    platform::setHomeDirOverride(dir_.path());
    // Has to be in place before LoadConfig; an empty text writes no file and leaves the
    // configuration to its defaults.
    if (!configXml.empty()) writeFile(dir_.file("config.xml"), configXml);
    config_ = std::make_unique<CConfConfig>(&store_);
    config_->SetConfigPath(wide(dir_.path() + "/"), wide(dir_.path()));
    config_->InitConfig();
    config_->LoadConfig(nullptr);
}

ConfigFixture::~ConfigFixture() {
    // Destroyed while the override still holds and the store it points to is alive.
    config_.reset();
    platform::setHomeDirOverride("");
}

std::string ConfigFixture::configFile() const {
    return readFile(dir_.file("config.xml"));
}

// The constructing thread counts as the main thread. The post hook is global and cleared by the
// destructor, so only one instance may live at a time.
MainThread::MainThread() : id_(std::this_thread::get_id()) {
    platform::setMainThreadPost(&post_);
}

MainThread::~MainThread() {
    // What is still queued is dropped unrun: the objects it would touch may be gone.
    platform::setMainThreadPost(nullptr);
}

// Work that is run may queue more, hence the rounds; the bound of 100 ends the loop if tasks keep
// reposting themselves. Call it on the constructing thread, or onlyOn(id()) fails.
int MainThread::drain() {
    int ran = 0;
    for (int round = 0; round < 100 && post_.pending() > 0; ++round) ran += post_.runPending();
    return ran;
}

// ---------------------------------------------------------------------------------------------

ActionFixture::ActionFixture(const std::string& endpoint, const std::string& configXml) : conf(configXml) {
    FWReleaseLogger();  // the container's Init names the component log after the factory's
    kvws::WebServiceSettings settings;
    settings.connectTimeoutMs = settings.sendTimeoutMs = settings.recvTimeoutMs = 5000;
    service = std::make_unique<CWebService>(settings);
    // Two retries after the first try, so a failing request reaches the peer three times.
    service->retryCount = 2;
    service->Init(endpoint);
    container = std::make_unique<ActionTestContainer>(factory, sink, conf.config(), service.get());
    // Gives the processor the name under which the factory's log shows it, as in the last argument
    // of the logged FileManager.Login call.
    factory.log.name(static_cast<IFileListNotify*>(
                         dynamic_cast<CFileSvrMsgProcessor*>(container->GetFileSvrMsgProcessor())),
                     "FileSvrProcessor");
    // The actions share no base with these setters, so a generic lambda wires each by its own
    // type. The mail, invitation and version actions take a callback instead and get no service
    // here.
    auto wire = [&](auto& action) {
        action.SetDataContainer(container.get());
        action.SetNotify(&receiver);
        action.SetWebService(service.get());
    };
    wire(loginAction);
    wire(thirdLoginAction);
    wire(addMeetingAction);
    wire(delMeetingAction);
    wire(listAction);
    auto wireMail = [&](auto& action) {
        action.SetDataContainer(container.get());
        action.SetCallback(&receiver);
    };
    wireMail(mailAction);
    wireMail(generalMailAction);
    wireMail(inviteAction);
    wireMail(versionAction);
}

ActionFixture::~ActionFixture() {
    // The service goes first, while the container and the receiver that its work refers to still
    // exist.
    service.reset();
    container.reset();
    FWReleaseLogger();
}

// Reads the stored record, lets the caller change it and writes it back, so fields the caller does
// not touch keep their values.
void ActionFixture::editLogin(const std::function<void(LoginParam&)>& edit) {
    LoginParam p = login();
    edit(p);
    conf.config().WriteLoginParam(p);
}

void ActionFixture::editAddMeeting(const std::function<void(AddMeetingParam&)>& edit) {
    AddMeetingParam p = addMeeting();
    edit(p);
    conf.config().WriteAddMeetingParam(p);
}

LoginParam ActionFixture::login() {
    LoginParam p;
    conf.config().ReadLoginParam(p);
    return p;
}

AddMeetingParam ActionFixture::addMeeting() {
    AddMeetingParam p;
    conf.config().ReadAddMeetingParam(p);
    return p;
}

// Reports are numbered from 1 over the fixture's whole life, so the second action of a test is
// result(2). On timeout a placeholder comes back, whose result -12345 fails the comparison instead
// of reading past the list.
Reported ActionFixture::result(size_t n) {
    if (!receiver.waitFor(n)) return Reported{-12345, 0, "<no result>", {}};
    return receiver.results()[n - 1];
}

// ---------------------------------------------------------------------------------------------

std::optional<std::string> requestMember(const std::string& request, const std::string& name) {
    // Yields no value for a member that is absent, nil or cut off, and an empty string for one
    // that is present but empty.
    size_t tagEnd = 0;
    const size_t at = findMember(request, name, tagEnd);
    if (at == std::string::npos || tagEnd == std::string::npos) return std::nullopt;
    const std::string tag = request.substr(at, tagEnd - at + 1);
    // Checked before the slash, because a nil element may close itself and would otherwise pass
    // for an empty text.
    if (tag.find("xsi:nil=\"true\"") != std::string::npos) return std::nullopt;
    if (tag[tag.size() - 2] == '/') return std::string();
    const size_t close = request.find("</ns1:" + name + ">", tagEnd);
    if (close == std::string::npos) return std::nullopt;
    return unescapeXml(request.substr(tagEnd + 1, close - tagEnd - 1));
}

// False for a missing member as well, which requestMember alone cannot tell from a nil one.
bool requestMemberNil(const std::string& request, const std::string& name) {
    size_t tagEnd = 0;
    const size_t at = findMember(request, name, tagEnd);
    return at != std::string::npos && tagEnd != std::string::npos &&
           request.substr(at, tagEnd - at).find("xsi:nil=\"true\"") != std::string::npos;
}

// A line is the operation followed by tab-separated name=value fields; the operation is stored
// under op. Values keep their JSON form, quotes included, so texts are compared with jsonString.
std::map<std::string, std::string> journalFields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    std::string field;
    bool first = true;
    while (std::getline(in, field, '\t')) {
        if (first) {
            fields["op"] = field;
            first = false;
            continue;
        }
        // Splits at the first equals sign, so a value may contain more of them; a field without
        // one is skipped.
        const size_t eq = field.find('=');
        if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
    }
    return fields;
}

// Escapes only quotes and backslashes. Other bytes pass unchanged, so UTF-8 text is expected as
// raw bytes.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string pythonMd5Upper(const std::string& text) {
    TempDir dir;
    // The text travels as an argument, not inside the script, so it needs no quoting, and fsencode
    // turns it back into the original bytes whatever its encoding.
    PeerProcess python({"/usr/bin/python3", "-c",
                        "import hashlib, os, sys\n"
                        "sys.stdout.write(hashlib.md5(os.fsencode(sys.argv[1])).hexdigest().upper())\n",
                        text},
                       dir.file("digest"));
    if (!python.started() || !kvtest::waitFor([&] { return !python.running(); }, std::chrono::seconds(10))) {
        // Fifteen characters, so the sign-in test's check for 32 digits exposes it.
        return "<python failed>";
    }
    return readFile(dir.file("digest"));
}

// The members are inserted as they are, so callers pass finished XML, with any special characters
// already escaped.
std::string soapOut(const std::string& operation, const std::string& outMembers) {
    return envelope11("<k:" + operation + "Response><k:out>" + outMembers + "</k:out></k:" + operation +
                      "Response>");
}

}  // namespace kvtest
