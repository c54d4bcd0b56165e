#pragma once
// What every Corvane process with windows does right after creating its QApplication: the
// names under which the settings store keeps its keys, the embedded images and map layers,
// and the window icon.

void SetUpApplication();
