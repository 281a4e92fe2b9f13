#pragma once
#include "platform/Form.h"

#include <QList>
#include <functional>
#include <typeindex>

namespace platform {

// The registry of loaded windows: each window class exists at most once.
class Forms
{
public:
    // Loads the window on first use (its Form_Load runs) and returns it.
    template <class T> static T *get()
    {
        if (Form *f = find(typeid(T)))
            return static_cast<T *>(f);
        T *form = new T();
        add(typeid(T), form);
        form->Form_Load();
        return form;
    }

    // The window when it is loaded, else nullptr.
    template <class T> static T *loaded() { return static_cast<T *>(find(typeid(T))); }

    // Asks a loaded window to unload; true when it is gone (or was never loaded).
    template <class T> static bool unload()
    {
        Form *f = find(typeid(T));
        return !f || f->Unload();
    }

    // Every loaded window, in load order.
    static QList<Form *> all();

    // Used by Form when it unloads.
    static void forget(Form *form);

private:
    static Form *find(std::type_index type);
    static void add(std::type_index type, Form *form);
};

} // namespace platform
