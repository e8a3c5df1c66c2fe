// Ids of the sign-in dialog of the robot's test program; they match the product's sign-in dialog.
#pragma once

#define IDD_LOGIN 129
#define IDC_EMAIL 1008
#define IDC_PASSWORD 1009
