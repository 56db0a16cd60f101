#pragma once

// The program's resources, shared by Resources.rc and the code.
#define applicationIconId 1
#define closePictureId 2
#define loginDialogId 100
#define loginReasonId 101
#define loginUserLabelId 102
#define loginUserId 103
#define loginPasswordLabelId 104
#define loginPasswordId 105
