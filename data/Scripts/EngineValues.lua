-- The engine's integer modes, flags and key codes by name, for the game's scripts to use
-- in place of bare numbers. The engine binds none of these names itself: they are the
-- engine's own where it has them (BLEND_*, OAKANIM_*, OAKTEXT_*, CURSOR_*), the game's
-- otherwise. docs/script-api.md ("Named values") tells what each does. Constants.lua
-- runs this file first, so every script has them. Flags are added together:
-- OAKANIM_PINGPONG + OAKANIM_LOOP.

-- Blend modes (Animation:SetBlendMode, AnimEntity:SetBlendMode, the video and movie
-- entities). Without BLEND_COLORADD the colour multiplies the picture; without
-- BLEND_ALPHABLEND the picture is added to what lies below.
BLEND_COLORADD = 1
BLEND_ALPHABLEND = 2
BLEND_ZWRITE = 4
BLEND_CUSTOM = 8
BLEND_DEFAULT = BLEND_ALPHABLEND

-- Animation play modes (Animation:SetMode, AnimEntity:SetMode); the default is OAKANIM_LOOP.
OAKANIM_FWD = 0
OAKANIM_REV = 1
OAKANIM_PINGPONG = 2
OAKANIM_NOPINGPONG = 0
OAKANIM_LOOP = 4
OAKANIM_NOLOOP = 0

-- Text alignment (CTextEntity:SetTextAlignment): one horizontal plus one vertical value;
-- the vertical ones act inside a box (SetBorderSize). The default is OAKTEXT_CENTER.
OAKTEXT_LEFT = 0
OAKTEXT_RIGHT = 1
OAKTEXT_CENTER = 2
OAKTEXT_TOP = 0
OAKTEXT_BOTTOM = 4
OAKTEXT_MIDDLE = 8
OAKTEXT_JUSTIFY = 0x80

-- Key-frame effector channels (AnimationEffector:SetKey, SetSmoothMode, IsSmoothMode).
CHANNEL_X = 1
CHANNEL_Y = 2
CHANNEL_ANGLE = 3      -- radians
CHANNEL_OPACITY = 4
CHANNEL_SCALE = 5
CHANNEL_SCALE_X = 6
CHANNEL_SCALE_Y = 7

-- Key-frame effector modes (AnimationEffector:SetMode); the default is EFFECTOR_ONCE.
EFFECTOR_REVERSE = 1
EFFECTOR_ONCE = 2
EFFECTOR_LOOP = 4
EFFECTOR_PINGPONG = 8
-- Its keys mode (AnimationEffector:SetKeysMode): channels 1 and 2 in screen coordinates.
EFFECTOR_KEYS_PARENT = 0
EFFECTOR_KEYS_SCREEN = 1

-- Cursor modes (APP:SetCursorMode); the game runs in CURSOR_ANIMATED.
CURSOR_HIDDEN = 0
CURSOR_ANIMATED = 1
CURSOR_SYSTEM_ARROW = 2
CURSOR_SYSTEM_CUSTOM = 3
CURSOR_ARROW_WITH_ICON = 4

-- Check box states (CheckBox:GetState, SetState).
CHECKBOX_OFF = 0
CHECKBOX_ON = 1

-- Key codes (GUIControl:SetKeyEquivalent, Input_KeyDown, Input_GetKeyState,
-- Input_GetKey), and the mouse buttons, which the play field hands to
-- "OnObjectMouseDown" by the same codes.
KEY_NONE = -1          -- no key equivalent
KEY_LBUTTON = 0x01
KEY_RBUTTON = 0x02
KEY_MBUTTON = 0x04
KEY_BACKSPACE = 0x08
KEY_TAB = 0x09
KEY_ENTER = 0x0D
KEY_SHIFT = 0x10
KEY_CTRL = 0x11
KEY_ALT = 0x12
KEY_PAUSE = 0x13
KEY_CAPSLOCK = 0x14
KEY_ESCAPE = 0x1B
KEY_SPACE = 0x20
KEY_PGUP = 0x21
KEY_PGDN = 0x22
KEY_END = 0x23
KEY_HOME = 0x24
KEY_LEFT = 0x25
KEY_UP = 0x26
KEY_RIGHT = 0x27
KEY_DOWN = 0x28
KEY_INSERT = 0x2D
KEY_DELETE = 0x2E
KEY_0 = 0x30           -- to KEY_0 + 9: the digits
KEY_A = 0x41           -- to KEY_A + 25: the letters
KEY_NUMPAD0 = 0x60     -- to KEY_NUMPAD0 + 9
KEY_F1 = 0x70          -- to KEY_F1 + 11: F1 to F12
KEY_GRAVE = 0xC0       -- the developer console's key
