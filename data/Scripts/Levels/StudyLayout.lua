-- The study's layout, edited by hand: what there is to find and where everything lies.
-- Places are the top-left corner and the size of an object's picture in room coordinates
-- (the room fills x 0..1024, y 0..600). The level builds the room from this table, and
-- tools/assets/draw_pictures.py reads it to draw every picture at its size and the room
-- around the window: run the generator again after changing a size or the window.
StudyLayout = {
    -- The finds, in the order of the panel's list. name: the play-field object, whose
    -- picture is data/Texture/Level/Study/<name>.png; key: the string table's key of its
    -- entry on the panel. The locket lies in the chest and shows when the chest is opened.
    finds = {
        { name = "quill", key = "STUDY_QUILL", x = 590, y = 285, w = 40, h = 84 },
        { name = "pocket_watch", key = "STUDY_POCKET_WATCH", x = 466, y = 131, w = 44, h = 58 },
        { name = "teacup", key = "STUDY_TEACUP", x = 846, y = 178, w = 62, h = 46 },
        { name = "compass", key = "STUDY_COMPASS", x = 690, y = 512, w = 56, h = 56 },
        { name = "locket", key = "STUDY_LOCKET", x = 168, y = 438, w = 44, h = 54 },
    },

    -- The key, a tool that goes to the inventory; the chest it opens (its picture keeps the
    -- same place open and closed); the candle, only to look at (one frame of its flame).
    key = { x = 206, y = 316, w = 64, h = 30 },
    chest = { x = 90, y = 420, w = 200, h = 150 },
    candle = { x = 350, y = 280, w = 48, h = 96 },

    -- Not an object: the window's glass, arch included, painted into the room's picture;
    -- the dust hangs in its evening light.
    window = { x = 70, y = 50, w = 230, h = 280 },
}
