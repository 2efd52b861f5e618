/*
 * Looks each meeting component up through container() at the moment of the call and keeps no
 * pointer, so the next call notices a container that has come or gone. Callers must test every
 * result for null.
 */
#include "ui/meeting/PanelRoom.h"

#include "core/container/IConfDataContainer.h"

IUserManager* PanelRoom::userManager() const {
    IConfDataContainer* c = container();
    return c ? c->GetUserManager() : nullptr;
}

IConfMsgWriter* PanelRoom::msgWriter() const {
    IConfDataContainer* c = container();
    return c ? c->GetMsgWriter() : nullptr;
}

IWMultiWhiteBoard* PanelRoom::whiteBoard() const {
    IConfDataContainer* c = container();
    return c ? c->GetWhiteBoard() : nullptr;
}

IScreenPaint* PanelRoom::screenPaint() const {
    IConfDataContainer* c = container();
    return c ? c->GetScreenPaint() : nullptr;
}

IWMultiWhiteBoard* PanelRoom::createWhiteBoard(QWidget* parent) {
    IConfDataContainer* c = container();
    return c ? c->CreateWhiteBoard(parent, 0) : nullptr;
}
