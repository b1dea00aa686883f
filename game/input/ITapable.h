#pragma once
// Anything the touch router can tap: tray pieces and the board buttons.

class ITapable {
public:
    virtual ~ITapable() = default;
    virtual void OnTap() = 0;
};
