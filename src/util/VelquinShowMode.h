#pragma once

// How a program started through the shell shows its window. The desktop
// launchers of this system take no such wish; callers keep naming it, and
// the launchers accept it and pass nothing on.
enum class TVelquinShowMode { smNormal, smMinimized, smMaximized, smHidden };
