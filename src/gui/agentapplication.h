#pragma once

// Names and icon of the agent's application object, set once before its window is made. No
// display name is set: the window system would append it to every caption ("Select Directory —
// Tessary Archive Agent"); the application's name stands in wherever one is asked for.
void setUpAgentApplication();
