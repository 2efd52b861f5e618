// Named, typed, self-registering parameters of the screen-sharing code, collected in
// configurations ("Global" by default). The owning code reads a parameter directly through its
// conversion operator and changes it with the typed setters; the text interface (`set`, `get`,
// `list`, assignment) serves the "-Name=value" syntax.
//
// Threads: parameters are made before any worker thread runs. Afterwards bool and int values
// may be read on any thread while the sharer's thread sets them; the other kinds are set only
// at start-up.
#pragma once

#include <atomic>
#include <climits>

namespace rfb {

class VoidParameter;

class Configuration {
public:
    // Copies `name`; with a group, the configuration is chained directly after it. A
    // configuration outlives its parameters and the configurations chained to it.
    explicit Configuration(const char* name, Configuration* attachToGroup = nullptr);
    ~Configuration();

    const char* getName() const { return name; }

    // The configuration named "Global", made on first use and never destroyed.
    static Configuration* global();

    // The first parameter of that name (without regard to case) here or in the successors.
    VoidParameter* get(const char* param);
    // Sets the parameter named exactly `name` (any case) here or in the successors; after a
    // success with `immutable` the parameter is frozen. False when there is none.
    bool set(const char* name, const char* value, bool immutable = false);
    bool set(const char* name, int nameLen, const char* value, bool immutable);
    // One command-line item: "-Name=value", "--Name=value", "Name=value", or "-Name" (a bare
    // flag, searched here only). An item with neither dash nor "=" returns false.
    bool set(const char* config, bool immutable = false);

    // Each parameter here that `src` also has takes `src`'s value, its immutable flag cleared
    // first; then the successor is assigned from `src` the same way.
    Configuration& operator=(const Configuration& src);

    // The parameters with their descriptions and defaults, wrapped at `width` columns, to the
    // standard error output.
    void list(int width = 79, int nameWidth = 10);

private:
    friend class VoidParameter;
    Configuration(const Configuration&) = delete;

    char* name;
    VoidParameter* head = nullptr;
    Configuration* _next = nullptr;
};

// The root of the parameter kinds. `name` and `description` are held by pointer and must
// outlive the parameter; the texts returned by getDefaultStr and getValueStr are new arrays
// freed with strFree (none: there is no such text).
class VoidParameter {
public:
    // Registers the parameter at the front of `conf`'s list (the global one without).
    VoidParameter(const char* name, const char* desc, Configuration* conf = nullptr);
    // Leaves its configuration's list.
    virtual ~VoidParameter();

    const char* getName() const { return name; }
    const char* getDescription() const { return description; }

    // Every setter of an immutable parameter does nothing and reports success.
    virtual bool setParam(const char* value) = 0;
    // The bare-flag form ("-Name"); fails unless the kind is a bool.
    virtual bool setParam();
    virtual char* getDefaultStr() const = 0;
    virtual char* getValueStr() const = 0;
    virtual bool isBool() const;
    virtual void setImmutable();

protected:
    friend class Configuration;
    VoidParameter(const VoidParameter&) = delete;
    VoidParameter& operator=(const VoidParameter&) = delete;

    VoidParameter* _next;
    bool immutable = false;
    const char* name;
    const char* description;

private:
    Configuration* configuration;
};

// Another name for `param`.
class AliasParameter : public VoidParameter {
public:
    AliasParameter(const char* name, const char* desc, VoidParameter* param, Configuration* conf = nullptr);
    bool setParam(const char* value) override;
    bool setParam() override;
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    bool isBool() const override;

private:
    VoidParameter* param;
};

// "1", "on", "true", "yes" and "" are true; "0", "off", "false", "no" false (any case).
class BoolParameter : public VoidParameter {
public:
    BoolParameter(const char* name, const char* desc, bool v, Configuration* conf = nullptr);
    bool setParam(const char* value) override;
    bool setParam() override;
    virtual void setParam(bool b);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    bool isBool() const override;
    operator bool() const { return value.load(std::memory_order_relaxed); }

protected:
    std::atomic<bool> value;
    bool def_value;
};

// A decimal int within minValue...maxValue (inclusive); a value outside fails and keeps the
// old one. A text that is not a number counts as 0.
class IntParameter : public VoidParameter {
public:
    IntParameter(const char* name, const char* desc, int v, int minValue = INT_MIN, int maxValue = INT_MAX,
                 Configuration* conf = nullptr);
    using VoidParameter::setParam;
    bool setParam(const char* value) override;
    virtual bool setParam(int v);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    operator int() const { return value.load(std::memory_order_relaxed); }

protected:
    std::atomic<int> value;
    int def_value;
    int minValue;
    int maxValue;
};

// A text; the default must not be none ("Default value <null> not allowed" is thrown).
class StringParameter : public VoidParameter {
public:
    StringParameter(const char* name, const char* desc, const char* v, Configuration* conf = nullptr);
    ~StringParameter() override;
    // A null text throws rdr::Exception "setParam(<null>) not allowed".
    bool setParam(const char* value) override;
    char* getDefaultStr() const override;
    char* getValueStr() const override;

protected:
    char* value;
    const char* def_value;
};

// Raw bytes, written as hex text. The bytes are never logged.
class BinaryParameter : public VoidParameter {
public:
    BinaryParameter(const char* name, const char* desc, const void* v, int len,
                    Configuration* conf = nullptr);
    ~BinaryParameter() override;
    using VoidParameter::setParam;
    // Hex text of even length; anything else fails and leaves no bytes.
    bool setParam(const char* value) override;
    virtual void setParam(const void* v, int len);
    char* getDefaultStr() const override;
    char* getValueStr() const override;
    // A new copy of the bytes (delete[]; none for no bytes) and their count.
    void getData(void** data, int* len) const;

protected:
    char* value;
    int length;
    const char* def_value;
    int def_len;
};

}  // namespace rfb
