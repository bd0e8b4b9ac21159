// The note list: every text on this page comes from the entry module's resources.
@Entry
@Component
struct Index {
  @State query: string = ''

  build() {
    Column() {
      Text($r('app.string.app_name'))
        .fontSize($r('app.float.title_size'))
      Text('📝 ' + $r('app.string.app_tagline'))
      Search({ placeholder: $r('app.string.search_hint'), value: this.query })
      Button($r('app.string.note_new'))
    }
    .backgroundColor($r('app.color.background'))
  }
}
