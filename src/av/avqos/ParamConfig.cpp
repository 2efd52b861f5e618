/*
 * Keeps one process-wide copy of the settings behind a mutex and mirrors it to an XML file.
 * Loading replaces the copy, reading hands out a snapshot, and writing updates memory and file
 * under the same lock, so concurrent saves cannot interleave. Before the first load, readers get
 * the struct defaults.
 */
#include "av/avqos/ParamConfig.h"

#include <tinyxml.h>

#include <mutex>

#include "keystone/baselib/WDirectory.h"
#include "keystone/baselib/WXmlHelper.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace AVQOS_TRANSFER {
namespace {

struct Stored {
    std::mutex lock;
    QosClientSParam param;
};

Stored& stored() {
    static Stored s;
    return s;
}

// The caller must hold the lock. The document owns the nodes linked into it and deletes them, so
// nothing is freed here.
void saveLocked(const QosClientSParam& p) {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    doc.LinkEndChild(root);
    WBASELIB::TiXmlAddElementValue(root, "ALostDuration", int(p.aLostDuration));
    WBASELIB::TiXmlAddElementValue(root, "VLostDuration", int(p.vLostDuration));
    WBASELIB::TiXmlAddElementValue(root, "ARScale", p.aRScale);
    WBASELIB::TiXmlAddElementValue(root, "VRScale", p.vRScale);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    platform::makeDirs(WBASELIB::GetModulePath());
    platform::writeFileAtomically(CParamConfig::FilePath(), printer.CStr());
}

}  // namespace

std::string CParamConfig::FilePath() {
    return std::string(WBASELIB::GetModulePath()) + kFileName;
}

void CParamConfig::LoadParam() {
    Stored& s = stored();
    std::lock_guard<std::mutex> guard(s.lock);
    // Resetting first means a missing file, another root name or an absent element leaves defaults
    // rather than values from an earlier load.
    s.param = QosClientSParam();
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, FilePath().c_str())) return;
    TiXmlElement* root = doc.RootElement();
    if (!root || std::string(root->Value()) != "root") return;
    int value = 0;
    if (WBASELIB::TiXmlGetElementValue(root, "ALostDuration", value)) s.param.aLostDuration = value;
    if (WBASELIB::TiXmlGetElementValue(root, "VLostDuration", value)) s.param.vLostDuration = value;
    // The scales are read straight into the fields, which relies on the helper leaving them alone
    // when the element is absent.
    WBASELIB::TiXmlGetElementValue(root, "ARScale", s.param.aRScale);
    WBASELIB::TiXmlGetElementValue(root, "VRScale", s.param.vRScale);
}

void CParamConfig::SaveParam() {
    Stored& s = stored();
    std::lock_guard<std::mutex> guard(s.lock);
    saveLocked(s.param);
}

void CParamConfig::ReadQosClientSParam(QosClientSParam& out) {
    Stored& s = stored();
    std::lock_guard<std::mutex> guard(s.lock);
    out = s.param;
}

void CParamConfig::WriteQosClientSParam(const QosClientSParam& in) {
    Stored& s = stored();
    std::lock_guard<std::mutex> guard(s.lock);
    s.param = in;
    // Calls the helper directly because SaveParam would lock the same non-recursive mutex again
    // and deadlock.
    saveLocked(s.param);
}

}  // namespace AVQOS_TRANSFER
