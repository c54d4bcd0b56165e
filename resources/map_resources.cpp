// Registers the route map's layers under ":/map/". Qt registers them by itself at start-up when
// the resource object is linked in; this entry point lets a program make sure of it.
#include <QtGlobal>

void InitMapResources() { Q_INIT_RESOURCE(map); }
