-- Where each object of the study lies: top-left corner and size in room
-- coordinates (the room fills y 0..600). Written by tools/assets/draw_pictures.py
-- with the pictures; change the layout there.
StudyLayout = {
    quill = {x=590, y=285, w=40, h=84},
    pocket_watch = {x=466, y=131, w=44, h=58},
    teacup = {x=846, y=178, w=62, h=46},
    compass = {x=690, y=512, w=56, h=56},
    locket = {x=168, y=438, w=44, h=54},
    key = {x=206, y=316, w=64, h=30},
    chest = {x=90, y=420, w=200, h=150},
    candle = {x=350, y=280, w=48, h=96},
    window = {x=70, y=50, w=230, h=280},
}
