// One scripted relay (service/servers/t5_relay.py) and the process-wide device client connected to
// it, for tests of windows that reach the device through that client. The device table lives
// in a temporary database. `Shell` is the shell the client reports to.
#pragma once

#include <QSqlDatabase>

#include "support/TestSupport.h"
#include "t5/T5BizService.h"
#include "t5/T5RelayRig.h"
#include "t5/T5TestSupport.h"

namespace t5test {

template <class Shell = FakeShell>
struct ConnectedRelay {
    kvtest::TempDir dir;
    RelayPeer peer;
    Shell shell;
    QSqlDatabase db;
    bool ok = false;

    ConnectedRelay() {
        if (!peer.start()) return;
        shell.serviceAddr = peer.address();
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "korvani.db");
            d.setDatabaseName(QString::fromStdString(dir.file("korvani.db")));
            if (!d.open()) return;
        }
        db = QSqlDatabase::database("korvani.db");
        shell.db = &db;
        T5::T5BizService* service = T5::T5BizService::instance();
        service->setConnectionSettings(fastSettings());
        service->init();
        ok = pump([&] { return service->isT5Connected(); }, 10000);
    }

    // The one of the program, made at first use and kept to the end: the client is process-wide.
    static ConnectedRelay& instance() {
        static ConnectedRelay* relay = new ConnectedRelay;
        return *relay;
    }
};

}  // namespace t5test
