#pragma once
#include <QObject>
#include <functional>
#include <utility>

// The factory behind each Engines::NewX / InstallX pair: one installable function per component.
namespace Engines {

template <class Engine> std::function<Engine *(QObject *)> &InstalledFactory()
{
    static std::function<Engine *(QObject *)> factory;
    return factory;
}

// The installed factory's engine, else the real implementation.
template <class Engine, class Real> Engine *NewEngine(QObject *parent)
{
    const std::function<Engine *(QObject *)> &installed = InstalledFactory<Engine>();
    if (installed)
        return installed(parent);
    return new Real(parent);
}

// An empty function brings back the real implementation.
template <class Engine> void InstallFactory(std::function<Engine *(QObject *)> factory)
{
    InstalledFactory<Engine>() = std::move(factory);
}

} // namespace Engines
