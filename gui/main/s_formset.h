// The long-lived forms of the folders built on the main block (the editors,
// the test tools). Each folder hands its make and free functions in through
// its own Register...Forms call, which the program (and a test) makes
// before CreateApplicationForms; the main block calls the makers after its
// own forms, in the order they were handed in, and the freers before its
// own, in the reverse order. Handing a pair in again changes nothing.
#ifndef S_FORMSET_H
#define S_FORMSET_H

typedef void (*FormSetStep)();

void RegisterFormSet(FormSetStep create, FormSetStep destroy);
void CreateRegisteredForms();
void DestroyRegisteredForms();

#endif
