#pragma once
#include <QObject>
#include <functional>
#include <utility>

// The factory behind each Engines::NewX / InstallX pair: one installable function per component.
namespace Engines {

template <class Engine, class Parent = QObject> std::function<Engine *(Parent *)> &InstalledFactory()
{
    static std::function<Engine *(Parent *)> factory;
    return factory;
}

// The installed factory's engine, else the real implementation.
template <class Engine, class Real, class Parent = QObject> Engine *NewEngine(Parent *parent)
{
    const std::function<Engine *(Parent *)> &installed = InstalledFactory<Engine, Parent>();
    if (installed)
        return installed(parent);
    return new Real(parent);
}

// An empty function brings back the real implementation.
template <class Engine, class Parent = QObject> void InstallFactory(std::function<Engine *(Parent *)> factory)
{
    InstalledFactory<Engine, Parent>() = std::move(factory);
}

} // namespace Engines
