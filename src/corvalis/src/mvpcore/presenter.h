#pragma once

namespace MvpCore {

// Moves values between a model and a view that it knows only through an I…View interface,
// and answers the view's signals. Concrete presenters derive from QObject first and from
// this class second, create and own their model (the client model is shared) and never
// delete their view: the main window owns every form and outlives the presenters.
class Presenter
{
public:
    virtual ~Presenter();

    // Copies the view's current values into the model.
    virtual void updateModel() = 0;
    // Shows the model's values in the view; Cancel uses it to discard the user's edits.
    virtual void updateView() = 0;
    // Stores the model's values in the settings files.
    virtual void serializeModel();
    // Loads the model from the settings files.
    virtual void initModel();
    // Connects the view's and the model's signals to this presenter's slots.
    virtual void connectModelView() = 0;

protected:
    Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;
};

} // namespace MvpCore
