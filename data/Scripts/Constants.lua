-- Constants of the game's scripts. The program runs this file before the engine starts:
-- only plain values belong here (SCR_W and SCR_H are already set).

-- The engine's modes, flags and key codes by name.
dofile("data/Scripts/EngineValues.lua")

-- nil or false: the standard edition; anything else: the collector's edition.
IS_COLLECTORS_EDITION = false

-- The one level (its finds are listed in data/Scripts/Levels/StudyLayout.lua).
LEVEL_STUDY = "Study"
LEVEL_STUDY_SCRIPT = "data/Scripts/Levels/Study.lua"

-- Players.
MAX_PLAYERS = 5                -- the list box shows five rows and does not scroll
PLAYER_NAME_MAX_LENGTH = 14

-- Media, by the names the audio manager knows them under.
INTRO_VIDEO = "data/Video/intro.ogv"
INTRO_SOUNDTRACK = "data/Video/intro.ogg"   -- played beside the clip under its file name
MUSIC_MENU = "menu"
MUSIC_LEVEL = "level"
AMBIENT_ROOM = "room"
SOUND_CLICK = "click"
GAME_MUSIC = {
    { MUSIC_MENU, "data/Music/menu.ogg" },
    { MUSIC_LEVEL, "data/Music/level.ogg" },
}
GAME_AMBIENT = {
    { AMBIENT_ROOM, "data/Ambient/room.ogg" },
}
GAME_SOUNDS = {
    { SOUND_CLICK, "data/Sound/click.wav" },
    { "find", "data/Sound/find.wav" },
    { "miss", "data/Sound/miss.wav" },
    { "pickup", "data/Sound/pickup.wav" },
    { "unlock", "data/Sound/unlock.wav" },
    { "complete", "data/Sound/complete.ogg" },
}

-- Cursors (animations of data/Resource/main.res).
CURSOR_DEFAULT = "CursorDefault"
CURSOR_ACTIVE = "CursorActive"
CURSOR_GLASS = "CursorGlass"

-- Pictures of the shell's screens.
TEX_MENU_BACKGROUND = "data/Texture/Menu/background.jpg"
TEX_DIALOG = "data/Texture/Menu/dialog.png"
TEX_FIELD = "data/Texture/Menu/field.png"
TEX_GAME_LOGO = "data/Texture/Logo/GameLogoMini.png"
TEX_EDITION_LOGO = "data/Texture/Logo/CE_mini.png"
TEX_CREDITS_BACKGROUND = "data/Texture/Credits/background.jpg"

-- Layers: a dialog draws and takes the mouse above the screen it opens over, a message
-- above everything but the developer console (layer 100).
LAYER_SCREEN = 0
LAYER_DIALOG = 10
LAYER_MESSAGE = 50

-- Colours (ARGB, hexadecimal digits).
COLOR_BUTTON_TITLE = "FFF4E6C4"
COLOR_BUTTON_TITLE_OVER = "FFFFFFFF"
COLOR_GREETING = "FFF6E7C1"
COLOR_PROGRESS = "FFE8C879"
COLOR_DIALOG_TITLE = "FF4A2A12"
COLOR_DIALOG_TEXT = "FF3B2814"
COLOR_LIST_TEXT = "FFF4E6C4"
COLOR_HINT = "FF5B1110"
COLOR_FIELD_FULL = "0xFFF0B060"   -- the name field's slot once the name is as long as it may be
COLOR_FIELD_RULE = "FFB8A98C"     -- the line under the profile board
COLOR_FIELD_LIMIT = "FFF0C070"
