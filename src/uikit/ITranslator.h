// Every translatable window renews its texts through retranslate(); it calls it on a
// language-change event before passing the event to its base widget.
#pragma once

class ITranslator {
public:
    virtual ~ITranslator() = default;
    // Sets every user-visible text again from its source literal through the translation lookup.
    virtual void retranslate() = 0;
};
