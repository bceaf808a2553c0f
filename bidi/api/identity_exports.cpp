// Exports of this family are added here.
