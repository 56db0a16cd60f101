#pragma once

// The program's resources, shared by Resources.rc and the code.
#define applicationIconId 1
#define closePictureId 2
