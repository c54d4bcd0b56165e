// Registers the program's image trees (all but the route map layers). Qt registers them by
// itself at start-up when the resource objects are linked in; this entry point lets a program
// make sure of it.
#include "resources/images_resources.h"

#include <QtGlobal>

void InitImageResources() {
  Q_INIT_RESOURCE(images_animat);
  Q_INIT_RESOURCE(images_capbg);
  Q_INIT_RESOURCE(images_expcolsgns);
  Q_INIT_RESOURCE(images_graphtbbutts);
  Q_INIT_RESOURCE(images_leds);
  Q_INIT_RESOURCE(images_mapzoom);
  Q_INIT_RESOURCE(images_synres);
  Q_INIT_RESOURCE(images_tabicons);
  Q_INIT_RESOURCE(images_mftb);
  Q_INIT_RESOURCE(images_ttreerep);
  Q_INIT_RESOURCE(images_common);
}
