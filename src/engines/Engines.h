#pragma once
#include <QObject>
#include <functional>

class ConverterEngine;
class CdRipperEngine;
class PlayerEngine;
class DiscLookupClient;

// Creates the audio components. Each window hosts its own instances (created with the window as
// parent). Tests may install another factory; an empty function brings back the real one.
namespace Engines {

ConverterEngine *NewConverterEngine(QObject *parent);
CdRipperEngine *NewCdRipperEngine(QObject *parent);
PlayerEngine *NewPlayerEngine(QObject *parent);
DiscLookupClient *NewDiscLookupClient(QObject *parent);

void InstallConverterEngine(std::function<ConverterEngine *(QObject *)> factory);
void InstallCdRipperEngine(std::function<CdRipperEngine *(QObject *)> factory);
void InstallPlayerEngine(std::function<PlayerEngine *(QObject *)> factory);
void InstallDiscLookupClient(std::function<DiscLookupClient *(QObject *)> factory);

} // namespace Engines
