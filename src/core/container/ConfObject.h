// Base of the classes that work on the meeting's data container; the owner fills the pointer.
#pragma once

class IConfDataContainer;

class CConfObject {
public:
    virtual ~CConfObject() = default;

protected:
    IConfDataContainer* m_pConfDataContainer = nullptr;
};
