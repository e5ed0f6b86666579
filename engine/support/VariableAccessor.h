#pragma once
#include "engine/math/Color.h"

#include <string>

// How a variable of the dictionary reaches its value. The dictionary never
// holds values itself: each variable owns an accessor that reads and writes
// the value where it lives (a render switch, a member of a manager), so that a
// change from the console or a script takes effect at the value's next use.

// Type codes of the dictionary's variables, as saved code and scripts see them.
enum EVariableType {
    VARIABLE_BOOL = 1,
    VARIABLE_INT = 2,
    VARIABLE_FLOAT = 3,
    VARIABLE_STRING = 4,
    VARIABLE_COLOR = 5,
};

// The common base lets one record own an accessor of any value type.
class CAccessorBase {
public:
    virtual ~CAccessorBase() = default;
};

template <typename T>
class CVariableAccessor : public CAccessorBase {
public:
    virtual void set(T value) = 0;
    virtual T get() const = 0;
};

using CBoolAccessor = CVariableAccessor<bool>;
using CIntAccessor = CVariableAccessor<int>;
using CFloatAccessor = CVariableAccessor<float>;
using CStringAccessor = CVariableAccessor<std::string>;
using CColorAccessor = CVariableAccessor<TColor>;

// The type code that goes with each accessor value type.
template <typename T>
struct TVariableTypeOf;
template <>
struct TVariableTypeOf<bool> {
    static constexpr int code = VARIABLE_BOOL;
};
template <>
struct TVariableTypeOf<int> {
    static constexpr int code = VARIABLE_INT;
};
template <>
struct TVariableTypeOf<float> {
    static constexpr int code = VARIABLE_FLOAT;
};
template <>
struct TVariableTypeOf<std::string> {
    static constexpr int code = VARIABLE_STRING;
};
template <>
struct TVariableTypeOf<TColor> {
    static constexpr int code = VARIABLE_COLOR;
};

// Reads and writes a value through a pointer to its storage, which must outlive
// the accessor.
template <typename T>
class CValueAccessor : public CVariableAccessor<T> {
public:
    explicit CValueAccessor(T* storage) : storage(storage) {}
    void set(T value) override { *storage = value; }
    T get() const override { return *storage; }

private:
    T* storage;
};

// Reads and writes a value through a getter and a setter of the object that
// controls it, so the object can check or react to a change. Without a setter
// the variable is read-only and set does nothing.
template <typename Owner, typename T, typename SetArgument = T, typename GetResult = T>
class CMemberAccessor : public CVariableAccessor<T> {
public:
    using Setter = void (Owner::*)(SetArgument);
    using Getter = GetResult (Owner::*)() const;

    CMemberAccessor(Owner* object, Setter setter, Getter getter)
        : object(object), setter(setter), getter(getter)
    {
    }
    void set(T value) override
    {
        if (setter)
            (object->*setter)(value);
    }
    T get() const override { return (object->*getter)(); }

private:
    Owner* object;
    Setter setter;
    Getter getter;
};
